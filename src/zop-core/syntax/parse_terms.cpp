/*
 * Reads a term by the kind of its next token, then wraps it in a node for each suffix that
 * follows. Terms with inner filters, such as `(...)`, `if` or a string with interpolations, call
 * back into `parse_pipe`, which comes down to terms again. Patterns have functions of their own
 * but share the forms of keys with objects. Callers often consume the token that picks a function,
 * so many functions start behind their own opening bracket or keyword.
 */
#include <algorithm>

#include "zop-core/syntax/number_literal.h"
#include "zop-core/syntax/parser.h"

namespace zop::syntax {
namespace {

constexpr std::string_view LOCATION_VARIABLE = "__loc__";

/// Words that cannot start a term.
constexpr std::string_view RESERVED_WORDS[] = {"as",   "or",    "and",    "end",    "then",    "elif",
                                               "else", "catch", "import", "module", "include", "__loc__"};

std::optional<Value> constant_named(std::string_view word) {
  if (word == "null") return Value();
  if (word == "true" || word == "false") return Value::from_bool(word == "true");
  return std::nullopt;
}

bool is_punct(const Token& token, std::string_view text) {
  return token.kind == TokenKind::Punct && token.text == text;
}

}  // namespace

Parsed Parser::parse_postfix(Bindings bindings) {
  const Expr* term = TRY(parse_term_nested());
  // Suffixes group to the left: `.a[0]?` becomes `Try{Index{Index{Identity, "a"}, 0}, null}`.
  for (;;) {
    if (at(TokenKind::FieldName)) {
      term = make(Index{term, string_literal(take())});
    } else if (at_punct(".")) {
      // Looking one token ahead is possible because the current one is a `.` and the list ends
      // with `End`. Before a `[` the dot is just dropped, and the next turn reads the bracket.
      if (token_[1].kind != TokenKind::StringStart && !is_punct(token_[1], "[")) {
        return syntax_error_expected("a field name, string or '[' after '.'");
      }
      take();
      if (at(TokenKind::StringStart)) term = make(Index{term, TRY(parse_term_nested())});
    } else if (accept_punct("?")) {
      term = make(Try{term, nullptr});
    } else if (accept_punct("[")) {
      term = TRY(nested([&] { return parse_bracket_suffix(term); }, 0));
    } else if (bindings == Bindings::Parse && accept_keyword("as")) {
      // The body of a binding reaches to the end of the pipe, so this returns instead of looking
      // for more suffixes.
      return nested([&] { return parse_destructure(term); }, 0);
    } else {
      return term;
    }
  }
}

Parsed Parser::parse_bracket_suffix(const Expr* target) {
  if (accept_punct("]")) return make(Iterate{target});
  // `.[2:4]` reads 2, the `:` and then 4 up to the `]`; `.[:4]` skips the first pipe and leaves
  // `from` null. `.[:]` is refused, since without `from` an upper bound has to follow.
  const Expr* from = at_punct(":") ? nullptr : TRY(parse_pipe());
  if (!accept_punct(":")) {
    TRY(expect_punct("]"));
    return make(Index{target, from});
  }
  if (from && accept_punct("]")) return make(Slice{target, from, nullptr});
  return make(Slice{target, from, TRY(parse_pipe_before("]"))});
}

Parsed Parser::parse_destructure(const Expr* source) {
  std::span<const Pattern> patterns;
  do {
    arena_.append(patterns, TRY(parse_pattern()));
  } while (accept_punct("?//"));
  TRY(expect_punct("|"));
  return make(Destructure{patterns, source, TRY(parse_pipe())});
}

Parsed Parser::parse_term_nested() {
  return nested([&] { return parse_term(); });
}

Parsed Parser::parse_term() {
  switch (token_->kind) {
    case TokenKind::Word: return parse_word_term();
    case TokenKind::Punct: return parse_punct_term();
    case TokenKind::Number: return literal(parse_number_literal(take()));
    case TokenKind::StringStart: return parse_string_interp();
    case TokenKind::FormatName: return parse_format();
    case TokenKind::FieldName: return make(Index{make(Identity{}), string_literal(take())});
    case TokenKind::VarName: {
      const std::string_view name = take();
      return name == LOCATION_VARIABLE ? make(Loc{current_line()}) : make(Var{name});
    }
    default: return syntax_error_expected("an expression");
  }
}

Parsed Parser::parse_punct_term() {
  if (accept_punct(".")) {
    const Expr* identity = make(Identity{});
    // Only a string is a key here; the bracket of `.[0]` is left to `parse_postfix`.
    if (!at(TokenKind::StringStart)) return identity;
    return make(Index{identity, TRY(parse_term_nested())});
  }
  if (accept_punct("..")) return make(RecurseAll{});
  if (accept_punct("(")) return parse_pipe_before(")");
  if (accept_punct("[")) return make(ArrayCons{accept_punct("]") ? nullptr : TRY(parse_pipe_before("]"))});
  if (accept_punct("{")) return parse_object_cons();
  return syntax_error_expected("an expression");
}

Parsed Parser::parse_word_term() {
  if (accept_keyword("if")) return parse_if();
  if (accept_keyword("try")) return parse_try();
  if (accept_keyword("foreach")) return parse_foreach();
  if (accept_keyword("label")) return parse_label();
  if (accept_keyword("break")) return make(Break{TRY(expect(TokenKind::VarName, "'$name' after break"))});
  if (accept_keyword("reduce")) {
    const Reduce fold = TRY(parse_fold());
    // `parse_fold` stops before the `)`, because a `foreach` may go on with `;` there.
    TRY(expect_punct(")"));
    return make(fold);
  }
  // `parse_pipe` takes a `def` at its start. This one stands as an operand, as in `1 + def f: 2;
  // f`, and its rest takes in the whole pipe that follows.
  if (at_keyword("def")) {
    const FunctionDef* definition = arena_.make(TRY(parse_def(Placement::Nested)));
    return make(FuncDef{definition, TRY(parse_pipe())});
  }
  // The words with a syntax of their own are dealt with above, so what passes this check is a
  // function name or a constant.
  if (std::ranges::count(RESERVED_WORDS, token_->text) > 0) return syntax_error_expected("an expression");
  return parse_call();
}

Parsed Parser::parse_call() {
  FuncCall call{take(), {}};
  if (accept_punct("(")) {
    // Arguments are split at `;`, and a comma belongs to one of them: `f(1, 2; 3)` has two.
    do {
      arena_.append(call.arguments, TRY(parse_pipe()));
    } while (accept_punct(";"));
    TRY(expect_punct(")"));
  } else if (std::optional<Value> constant = constant_named(call.name)) {
    return literal(*std::move(constant));
  }
  return make(call);
}

Parsed Parser::parse_if() {
  const Expr* condition = TRY(parse_pipe());
  TRY(expect_keyword("then"));
  const Expr* then = TRY(parse_pipe());
  // The innermost call reads the one `end` of the whole chain, so this returns without expecting
  // it: `if a then b elif c then d end` is `If{a, b, If{c, d, null}}`.
  if (accept_keyword("elif")) return make(If{condition, then, TRY(nested([&] { return parse_if(); }))});
  const Expr* otherwise = accept_keyword("else") ? TRY(parse_pipe()) : nullptr;
  TRY(expect_keyword("end"));
  return make(If{condition, then, otherwise});
}

Parsed Parser::parse_try() {
  // The operand binds tighter than binary operators: `try a + b` adds `b` to `Try{a}`. An `as`
  // behind it binds the result of the whole `try`.
  const Expr* body = TRY(parse_negation(Bindings::Stop));
  return make(Try{body, accept_keyword("catch") ? TRY(parse_negation(Bindings::Stop)) : nullptr});
}

Parsed Parser::parse_label() {
  const std::string_view name = TRY(expect(TokenKind::VarName, "'$name' after label"));
  TRY(expect_punct("|"));
  return make(Label{name, TRY(parse_pipe())});
}

/// What `reduce` and `foreach` have in common: `source as pattern (init; update`.
SyntaxResult<Reduce> Parser::parse_fold() {
  // With `Bindings::Parse`, the source would swallow the `as` that has to come next.
  const Expr* source = TRY(parse_postfix(Bindings::Stop));
  TRY(expect_keyword("as"));
  const Pattern* pattern = arena_.make(TRY(parse_pattern()));
  TRY(expect_punct("("));
  const Expr* init = TRY(parse_pipe_before(";"));
  return Reduce{pattern, source, init, TRY(parse_pipe())};
}

Parsed Parser::parse_foreach() {
  const Reduce fold = TRY(parse_fold());
  const Expr* extract = accept_punct(";") ? TRY(parse_pipe()) : nullptr;
  TRY(expect_punct(")"));
  return make(Foreach{fold.pattern, fold.source, fold.init, fold.update, extract});
}

Parsed Parser::parse_format() {
  const std::string_view name = take();
  return at(TokenKind::StringStart) ? parse_string_interp(name) : make(Format{name});
}

Parsed Parser::parse_string_interp(std::optional<std::string_view> format) {
  take();
  std::span<const TextOrExpr> parts;
  while (!take_if(at(TokenKind::StringEnd))) {
    if (take_if(at(TokenKind::InterpStart))) {
      arena_.append(parts, TRY(parse_pipe()));
      TRY(expect(TokenKind::InterpEnd, "')' to close the interpolation"));
    } else {
      arena_.append(parts, take());
    }
  }
  // An empty string has no `Text` token, so an empty text is added: `front()` needs an element,
  // and no node gets an empty list.
  if (parts.empty()) arena_.append(parts, std::string_view());
  const auto* text = std::get_if<std::string_view>(&parts.front());
  // A single text with a format remains a `StringInterp`, so that the format is not lost.
  // `parse_import` relies on plain strings being literals.
  if (text && parts.size() == 1 && !format) return string_literal(*text);
  return make(StringInterp{parts, format});
}

uint64_t Parser::current_line() const {
  // Lines count from 1: the newlines before the next token, plus one.
  return 1 + static_cast<uint64_t>(std::ranges::count(source_.substr(0, offset()), '\n'));
}

Parsed Parser::parse_object_cons() {
  ObjectCons object;
  if (!at_punct("}")) {
    do {
      // Each comma needs another entry behind it, so `{a,}` is an error.
      arena_.append(object.entries, TRY(parse_object_entry()));
    } while (accept_punct(","));
  }
  TRY(expect_punct("}"));
  return make(object);
}

SyntaxResult<ObjectEntry> Parser::parse_object_entry() {
  // This comes before `parse_key`, which would take `$__loc__` for an ordinary variable. The entry
  // gets the key `__loc__` and an object with `file` and `line` as its value.
  if (take_if(at(TokenKind::VarName) && token_->text == LOCATION_VARIABLE)) {
    ObjectCons location;
    arena_.append(location.entries, {string_literal("file"), string_literal("<top-level>")});
    arena_.append(location.entries,
                  {string_literal("line"), literal(Value::from_f64(static_cast<double>(current_line())))});
    return ObjectEntry{string_literal(LOCATION_VARIABLE), make(location)};
  }
  const bool is_term = at(TokenKind::Number) || at(TokenKind::FormatName);
  const TextOrExpr key = is_term ? TRY(parse_term()) : TRY(parse_key("an object key"));
  return ObjectEntry{key, accept_punct(":") ? TRY(parse_pipe(Commas::Stop)) : nullptr};
}

/// The forms of keys that objects and patterns share.
SyntaxResult<TextOrExpr> Parser::parse_key(std::string_view expectation) {
  // Only the name of a variable is returned as a text; the other forms are expressions, and
  // `parse_object_pattern` tells them apart by that. A reserved word will do as a key: `{if: 1}`.
  if (at(TokenKind::VarName)) return take();
  if (at(TokenKind::Word)) return string_literal(take());
  if (at(TokenKind::StringStart)) return parse_string_interp();
  if (accept_punct("(")) return parse_pipe_before(")");
  return syntax_error_expected(expectation);
}

SyntaxResult<Pattern> Parser::parse_pattern() {
  // Patterns can recurse without passing through a term, so each bracket counts its level here.
  if (accept_punct("[")) return nested([&] { return parse_array_pattern(); });
  if (accept_punct("{")) return nested([&] { return parse_object_pattern(); });
  return Pattern{VarPattern{TRY(expect(TokenKind::VarName, "a pattern ($name, [...] or {...})"))}};
}

SyntaxResult<Pattern> Parser::parse_array_pattern() {
  if (accept_punct("]")) return syntax_error_expected("a pattern in '[ ]'");
  ArrayPattern array;
  do {
    arena_.append(array.items, TRY(parse_pattern()));
  } while (accept_punct(","));
  TRY(expect_punct("]"));
  return Pattern{array};
}

SyntaxResult<Pattern> Parser::parse_object_pattern() {
  ObjectPattern object;
  do {
    PatternMember member{TRY(parse_key("an object pattern key")), nullptr};
    if (accept_punct(":")) {
      member.pattern = arena_.make(TRY(parse_pattern()));
    } else if (!std::holds_alternative<std::string_view>(member.key)) {
      return syntax_error_expected("':' and a pattern");
    }
    arena_.append(object.members, member);
  } while (accept_punct(","));
  TRY(expect_punct("}"));
  return Pattern{object};
}

}  // namespace zop::syntax
