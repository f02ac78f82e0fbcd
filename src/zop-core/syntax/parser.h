// The recursive-descent parser behind `parse_program`. From the loosest binding to the tightest:
//     def f: ...; rest           over the rest of the pipe
//     |                          to the right
//     ,                          to the left
//     //  =  |=  +=  //= ...     to the right
//     or,  then and              to the left
//     ==  !=  <  <=  >  >=       no chains
//     +  -,  then *  /  %        to the left
//     -                          prefix
//     .a  [...]  ?  as           suffixes
//     terms
// parse.cpp has programs and operators, parse_terms.cpp has suffixes, terms and patterns.
#pragma once

#include "platform/stack.h"
#include "zop-core/syntax/lex.h"
#include "zop-core/syntax/parse.h"

namespace zop::syntax {

using Parsed = SyntaxResult<const Expr*>;

/// In an object, a comma ends the value of an entry.
enum class Commas : bool { Stop, Parse };
/// `reduce`, `foreach` and `try` leave the `as` behind their operand to others.
enum class Bindings : bool { Stop, Parse };
/// Whether the levels that a chain of operators counts end with the chain or with the chain around it. A product on
/// the right of a sum keeps its levels until the sum ends, so `a + b * c + d * e ...` counts every operator it holds.
enum class Operands : bool { DropLevels, KeepLevels };
/// The body of a definition inside a filter is one level deeper than the filter; one at the top of a program starts
/// where the main filter does.
enum class Placement : bool { TopLevel, Nested };

class Parser {
 public:
  Parser(std::string_view source, std::span<const Token> tokens, SyntaxArena& arena)
      : source_(source), token_(tokens.data()), arena_(arena) {}

  SyntaxResult<Program> parse_module_and_body();

 private:
  struct Operator {
    std::string_view text;
    BinOpKind kind;
  };

  bool at(TokenKind kind) const { return token_->kind == kind; }
  bool at_punct(std::string_view text) const { return at(TokenKind::Punct) && token_->text == text; }
  bool at_keyword(std::string_view word) const { return at(TokenKind::Word) && token_->text == word; }
  std::string_view take() { return token_++->text; }
  bool take_if(bool found) {
    token_ += found;
    return found;
  }
  bool accept_punct(std::string_view text) { return take_if(at_punct(text)); }
  bool accept_keyword(std::string_view word) { return take_if(at_keyword(word)); }
  const Operator* accept_operator(std::span<const Operator> operators);
  SyntaxResult<void> expect_punct(std::string_view text);
  SyntaxResult<void> expect_keyword(std::string_view word);
  SyntaxResult<std::string_view> expect(TokenKind kind, std::string_view expectation);
  SyntaxResult<std::string_view> expect_name_or_variable(std::string_view expectation);

  size_t offset() const;
  [[gnu::cold]] std::unexpected<SyntaxError> syntax_error_expected(std::string_view expectation) const;
  [[gnu::cold]] std::unexpected<SyntaxError> nests_too_deeply() const;

  /// Calls `parse` some levels deeper, with enough stack. Every cycle of the grammar passes through here.
  template <class Parse>
  auto nested(Parse parse, size_t levels = 1) -> decltype(parse()) {
    if (depth_ + levels > MAX_NESTING) return nests_too_deeply();
    depth_ += levels;
    auto parsed = with_stack(parse);
    depth_ -= levels;
    return parsed;
  }

  template <class Kind>
  const Expr* make(Kind node) {
    return arena_.make(Expr{node});
  }
  const Expr* literal(Value value) { return make(Literal{arena_.keep_value(std::move(value))}); }
  const Expr* string_literal(std::string_view text) { return literal(string_from_str(text)); }

  SyntaxResult<Import> parse_import();
  SyntaxResult<FunctionDef> parse_def(Placement placement);

  Parsed parse_pipe(Commas commas = Commas::Parse);
  Parsed parse_pipe_before(std::string_view punct);
  Parsed parse_comma();
  Parsed parse_alternative();
  Parsed parse_or();
  Parsed parse_and();
  Parsed parse_comparison();
  Parsed parse_additive();
  Parsed parse_multiplicative();
  Parsed parse_negation(Bindings bindings);
  template <class Kind, class Accept, class Operand>
  Parsed parse_chain(Accept accept, Operand operand, Operands operands = Operands::DropLevels);

  Parsed parse_postfix(Bindings bindings);
  Parsed parse_bracket_suffix(const Expr* target);
  Parsed parse_destructure(const Expr* source);

  Parsed parse_term_nested();
  Parsed parse_term();
  Parsed parse_punct_term();
  Parsed parse_word_term();
  Parsed parse_call();
  Parsed parse_if();
  Parsed parse_try();
  Parsed parse_label();
  SyntaxResult<Reduce> parse_fold();
  Parsed parse_foreach();
  Parsed parse_format();
  Parsed parse_string_interp(std::optional<std::string_view> format = std::nullopt);
  uint64_t current_line() const;

  Parsed parse_object_cons();
  SyntaxResult<ObjectEntry> parse_object_entry();
  SyntaxResult<TextOrExpr> parse_key(std::string_view expectation);

  SyntaxResult<Pattern> parse_pattern();
  SyntaxResult<Pattern> parse_array_pattern();
  SyntaxResult<Pattern> parse_object_pattern();

  std::string_view source_;
  const Token* token_;  ///< the next one; never past `End`
  SyntaxArena& arena_;
  size_t depth_ = 0;
  size_t chain_levels_ = 0;  ///< the operators of the chain that was parsed last
};

}  // namespace zop::syntax
