/*
 * Copies the text of a program into a new arena, splits all of it into tokens, then lets one
 * `Parser` build the tree while `token_` moves forward. Each level of operators gets its operands
 * from the next tighter one and makes a node when its own operator follows. An `accept_...` moves
 * on only if the token matches; an `expect_...` makes a mismatch an error, which `TRY` hands up
 * through the callers.
 */
#include "zop-core/syntax/parse.h"

#include <fmt/core.h>

#include "zop-core/syntax/parser.h"

namespace zop {
namespace syntax {
namespace {

std::string quoted(std::string_view text) { return fmt::format("'{}'", text); }

std::string describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::FieldName: return fmt::format("'.{}'", token.text);
    case TokenKind::VarName: return fmt::format("'${}'", token.text);
    case TokenKind::FormatName: return fmt::format("'@{}'", token.text);
    case TokenKind::StringStart: return "string";
    // An interpolation is parsed like a program of its own, so its closing parenthesis is reported
    // in the same words as the real end.
    case TokenKind::InterpEnd:
    case TokenKind::End: return "end of program";
    default: return quoted(token.text);
  }
}

}  // namespace

const Parser::Operator* Parser::accept_operator(std::span<const Operator> operators) {
  if (!at(TokenKind::Punct)) return nullptr;
  for (const Operator& candidate : operators) {
    // The whole text of the token has to match, so `<=` is never taken as `<` and the order of a
    // table does not matter. The first character only rules out candidates early.
    if (candidate.text[0] == token_->text[0] && accept_punct(candidate.text)) return &candidate;
  }
  return nullptr;
}

SyntaxResult<void> Parser::expect_punct(std::string_view text) {
  if (!accept_punct(text)) return syntax_error_expected(quoted(text));
  return {};
}

SyntaxResult<void> Parser::expect_keyword(std::string_view word) {
  if (!accept_keyword(word)) return syntax_error_expected(quoted(word));
  return {};
}

SyntaxResult<std::string_view> Parser::expect(TokenKind kind, std::string_view expectation) {
  if (!at(kind)) return syntax_error_expected(expectation);
  return take();
}

/// The name of a variable comes with its '$'.
SyntaxResult<std::string_view> Parser::expect_name_or_variable(std::string_view expectation) {
  // The joined string is a temporary, so the arena keeps the text that the tree will view.
  if (at(TokenKind::VarName)) return arena_.keep_text(std::string("$").append(take()));
  return expect(TokenKind::Word, expectation);
}

/// Where the next token starts. After the last token of an interpolation, that is the one behind the whole string.
size_t Parser::offset() const {
  const Token* token = token_;
  while (token->kind == TokenKind::InterpEnd) {
    // The search begins inside a string, hence the count of 1; strings in later interpolations
    // raise and lower it. The last step lands behind the closing `StringEnd`. In `"a\("b\(1 +)")"`
    // that is the outer `InterpEnd`, so the outer loop runs once more and stops at `End`.
    for (size_t open_strings = 1; open_strings > 0; ++token) {
      if (token->kind == TokenKind::StringStart) ++open_strings;
      if (token->kind == TokenKind::StringEnd) --open_strings;
    }
  }
  return token->offset;
}

std::unexpected<SyntaxError> Parser::syntax_error_expected(std::string_view expectation) const {
  return std::unexpected(
      SyntaxError{fmt::format("syntax error: expected {}, found {}", expectation, describe(*token_)), offset()});
}

std::unexpected<SyntaxError> Parser::nests_too_deeply() const {
  return std::unexpected(SyntaxError{"syntax error: the program nests too deeply", offset()});
}

SyntaxResult<Program> Parser::parse_module_and_body() {
  Program program;
  if (accept_keyword("module")) {
    program.module = TRY(parse_postfix(Bindings::Stop));
    TRY(expect_punct(";"));
  }
  while (at_keyword("import") || at_keyword("include")) arena_.append(program.imports, TRY(parse_import()));
  while (at_keyword("def")) arena_.append(program.definitions, TRY(parse_def(Placement::TopLevel)));
  if (!at(TokenKind::End)) program.main = TRY(parse_pipe());
  // Tokens that the main filter cannot use are left over here, such as the `)` in `. )`.
  if (!at(TokenKind::End)) return syntax_error_expected("end of program");
  return program;
}

SyntaxResult<Import> Parser::parse_import() {
  const bool has_alias = take() == "import";
  if (!at(TokenKind::StringStart)) return syntax_error_expected("a module path string");
  // A string without interpolation comes back as a `Literal`; for a `StringInterp`, `as` gives
  // null.
  const Literal* path = TRY(parse_string_interp())->as<Literal>();
  if (!path) return syntax_error_expected("a constant module path");

  Import directive{path->value.text(), std::nullopt, nullptr};
  if (has_alias) {
    TRY(expect_keyword("as"));
    directive.alias = TRY(expect_name_or_variable("a module alias"));
  }
  if (!at_punct(";")) directive.metadata = TRY(parse_postfix(Bindings::Stop));
  TRY(expect_punct(";"));
  return directive;
}

SyntaxResult<FunctionDef> Parser::parse_def(Placement placement) {
  TRY(expect_keyword("def"));
  FunctionDef definition{TRY(expect(TokenKind::Word, "a function name")), {}, nullptr};
  if (accept_punct("(")) {
    do {
      arena_.append(definition.params, TRY(expect_name_or_variable("a parameter name")));
    } while (accept_punct(";"));
    TRY(expect_punct(")"));
  }
  TRY(expect_punct(":"));
  // With 0 levels `nested` still provides the stack, but the body has the full nesting limit, as
  // the main filter has.
  const size_t levels = placement == Placement::Nested ? 1 : 0;
  definition.body = TRY(nested([&] { return parse_pipe_before(";"); }, levels));
  return definition;
}

// `a | b | c` becomes `Pipe{a, Pipe{b, c}}`, one level deeper for each `|`. `commas` is handed on,
// so in `{a: 1 | 2, b: 3}` the inner call that reads the `2` stops at the comma too.
Parsed Parser::parse_pipe(Commas commas) {
  const auto parse_rest = [&] { return parse_pipe(commas); };
  if (at_keyword("def")) {
    const FunctionDef* definition = arena_.make(TRY(parse_def(Placement::Nested)));
    return make(FuncDef{definition, TRY(nested(parse_rest))});
  }
  const Expr* left = TRY(commas == Commas::Parse ? parse_comma() : parse_alternative());
  if (!accept_punct("|")) return left;
  return make(Pipe{left, TRY(nested(parse_rest))});
}

/// A pipe and the token that has to close it.
Parsed Parser::parse_pipe_before(std::string_view punct) {
  const Expr* pipe = TRY(parse_pipe());
  TRY(expect_punct(punct));
  return pipe;
}

/// Operands that group to the left, for as long as `accept` finds an operator. Each operator counts as a level, and
/// so, with `Operands::KeepLevels`, does each operator of the chains that stand as right operands.
template <class Kind, class Accept, class Operand>
Parsed Parser::parse_chain(Accept accept, Operand operand, Operands operands) {
  const Expr* left = TRY(operand());
  size_t levels = 0;
  while (const auto found = accept()) {
    // The loop does not recurse, but each turn puts the tree so far under a new node: `a - b - c`
    // is `BinOp{BinOp{a, b}, c}`. Counting operators bounds that depth. `nested` gives its levels
    // back on return, so the running total is passed each time.
    const Expr* right = TRY(nested(operand, ++levels));
    // The operand has to be a chain itself, so that `chain_levels_` holds its count. In `a + b * c
    // + d * e` the products are parsed 1 and 3 levels down, and the total ends at 4.
    if (operands == Operands::KeepLevels) levels += chain_levels_;
    if constexpr (std::is_same_v<Kind, BinOp>) {
      left = make(BinOp{left, right, found->kind});
    } else {
      left = make(Kind{left, right});
    }
  }
  chain_levels_ = levels;
  return left;
}

Parsed Parser::parse_comma() {
  return parse_chain<Comma>([&] { return accept_punct(","); }, [&] { return parse_alternative(); });
}

Parsed Parser::parse_alternative() {
  static constexpr Operator ASSIGNMENTS[] = {
      {"=", BinOpKind::Set},  {"|=", BinOpKind::Update}, {"+=", BinOpKind::Add}, {"-=", BinOpKind::Sub},
      {"*=", BinOpKind::Mul}, {"/=", BinOpKind::Div},    {"%=", BinOpKind::Mod}, {"//=", BinOpKind::AltUpdate},
  };
  // Assignments and `//` share one level and take a whole alternative on the right: `a // b = c`
  // is `Alternative{a, Assign{b, c}}`.
  const auto parse_right = [&] { return parse_alternative(); };
  const Expr* left = TRY(parse_or());
  if (const Operator* found = accept_operator(ASSIGNMENTS)) {
    return make(Assign{left, TRY(nested(parse_right)), found->kind});
  }
  if (!accept_punct("//")) return left;
  return make(Alternative{left, TRY(nested(parse_right))});
}

Parsed Parser::parse_or() {
  return parse_chain<Or>([&] { return accept_keyword("or"); }, [&] { return parse_and(); });
}

Parsed Parser::parse_and() {
  return parse_chain<And>([&] { return accept_keyword("and"); }, [&] { return parse_comparison(); });
}

Parsed Parser::parse_comparison() {
  static constexpr Operator OPERATORS[] = {{"==", BinOpKind::Eq}, {"!=", BinOpKind::Ne}, {"<", BinOpKind::Lt},
                                           {"<=", BinOpKind::Le}, {">", BinOpKind::Gt},  {">=", BinOpKind::Ge}};
  const Expr* left = TRY(parse_additive());
  const Operator* found = accept_operator(OPERATORS);
  if (!found) return left;
  // The right side is a single sum, so the second `<` of `1 < 2 < 3` stays unread and fails in a
  // caller.
  return make(BinOp{left, TRY(parse_additive()), found->kind});
}

Parsed Parser::parse_additive() {
  static constexpr Operator OPERATORS[] = {{"+", BinOpKind::Add}, {"-", BinOpKind::Sub}};
  return parse_chain<BinOp>([&] { return accept_operator(OPERATORS); }, [&] { return parse_multiplicative(); },
                            Operands::KeepLevels);
}

Parsed Parser::parse_multiplicative() {
  static constexpr Operator OPERATORS[] = {{"*", BinOpKind::Mul}, {"/", BinOpKind::Div}, {"%", BinOpKind::Mod}};
  return parse_chain<BinOp>([&] { return accept_operator(OPERATORS); },
                            [&] { return parse_negation(Bindings::Parse); });
}

Parsed Parser::parse_negation(Bindings bindings) {
  if (!accept_punct("-")) return parse_postfix(bindings);
  // Each `-` costs a level. With `Bindings::Parse`, `-1 as $x | $x` negates the result of the
  // whole binding and not just its source.
  return make(Neg{TRY(nested([&] { return parse_negation(bindings); }))});
}

}  // namespace syntax

SyntaxResult<Program> parse_program(std::string_view text) {
  // The copied source, the nodes and the lists lie in this arena. It is on the heap, so they keep
  // their place when the pointer moves into the program.
  auto arena = std::make_unique<SyntaxArena>();
  const std::string_view source = arena->keep_text(text);
  const std::vector<Token> tokens = TRY(tokenize(source, *arena));
  Program program = TRY(syntax::Parser(source, tokens, *arena).parse_module_and_body());
  program.arena = std::move(arena);
  return program;
}

}  // namespace zop
