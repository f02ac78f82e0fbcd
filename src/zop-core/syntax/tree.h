// The syntax tree of a filter, as it was written: names are still names.
//
// Nodes, lists and texts all lie in the arena of their `Program` and last as long as it does. A child is never null
// unless its comment says when. Suffixes do not count against the nesting limit, so whatever walks a tree must be ready
// for any depth.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "vemk/value/value.h"
#include "zop-core/syntax/arena.h"
#include "zop-core/syntax/binop_kind.h"

namespace zop {

struct Expr;
struct Pattern;

/// In a string, a text is a literal stretch. As a key, it is the name of a `$name`; a word or a plain string is a
/// `Literal`.
using TextOrExpr = std::variant<std::string_view, const Expr*>;

struct ObjectEntry {
  TextOrExpr key;
  const Expr* value;  ///< null for `{a}` and `{$a}`
};

struct PatternMember {
  TextOrExpr key;
  const Pattern* pattern;  ///< null for `{$a}`
};

struct FunctionDef {
  std::string_view name;
  std::span<const std::string_view> params;  ///< a value parameter keeps its '$'
  const Expr* body;
};

/// The kinds of nodes. Names of variables, labels and formats are held without their '$' or '@'.
namespace syntax {

struct Identity {};
struct RecurseAll {};
struct Literal {
  const Value& value;
};
struct StringInterp {
  std::span<const TextOrExpr> parts;
  std::optional<std::string_view> format;
};
struct Format {
  std::string_view name;
};
struct Index {
  const Expr* target;
  const Expr* key;
};
struct Slice {
  const Expr* target;
  const Expr* from;  ///< null for `[:to]`
  const Expr* to;    ///< null for `[from:]`
};
struct Iterate {
  const Expr* target;
};
struct Try {
  const Expr* body;
  const Expr* handler;  ///< null without `catch`
};
struct ArrayCons {
  const Expr* body;  ///< null for `[]`
};
struct ObjectCons {
  std::span<const ObjectEntry> entries;
};
struct Neg {
  const Expr* operand;
};
struct Pipe {
  const Expr* left;
  const Expr* right;
};
struct Comma {
  const Expr* left;
  const Expr* right;
};
struct BinOp {
  const Expr* left;
  const Expr* right;
  BinOpKind op;
};
struct And {
  const Expr* left;
  const Expr* right;
};
struct Or {
  const Expr* left;
  const Expr* right;
};
struct Alternative {
  const Expr* left;
  const Expr* right;
};
struct Assign {
  const Expr* left;
  const Expr* right;
  BinOpKind op;
};
struct If {
  const Expr* condition;
  const Expr* then;
  const Expr* otherwise;  ///< null without `else`; another `If` for `elif`
};
struct Reduce {
  const Pattern* pattern;
  const Expr* source;
  const Expr* init;
  const Expr* update;
};
struct Foreach {
  const Pattern* pattern;
  const Expr* source;
  const Expr* init;
  const Expr* update;
  const Expr* extract;  ///< null when left out
};
struct Destructure {
  std::span<const Pattern> patterns;  ///< the alternatives of `?//`, at least one
  const Expr* source;
  const Expr* body;
};
struct FuncDef {
  const FunctionDef* definition;
  const Expr* rest;
};
struct FuncCall {
  std::string_view name;
  std::span<const Expr* const> arguments;
};
struct Var {
  std::string_view name;
};
struct Label {
  std::string_view name;
  const Expr* body;
};
struct Break {
  std::string_view name;
};
struct Loc {
  uint64_t line;
};

struct VarPattern {
  std::string_view name;
};
struct ArrayPattern {
  std::span<const Pattern> items;
};
struct ObjectPattern {
  std::span<const PatternMember> members;
};

using ExprNode = std::variant<Identity, RecurseAll, Literal, StringInterp, Format, Index, Slice, Iterate, Try,
                              ArrayCons, ObjectCons, Neg, Pipe, Comma, BinOp, And, Or, Alternative, Assign, If, Reduce,
                              Foreach, Destructure, FuncDef, FuncCall, Var, Label, Break, Loc>;
using PatternNode = std::variant<VarPattern, ArrayPattern, ObjectPattern>;

}  // namespace syntax

struct Expr {
  syntax::ExprNode node;

  /// The node if it is of this kind, else null.
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&node);
  }
};

struct Pattern {
  syntax::PatternNode node;
};

/// An `import` or `include` directive.
struct Import {
  std::string_view path;
  std::optional<std::string_view> alias;  ///< none for `include`; that of a data module keeps its '$'
  const Expr* metadata;                   ///< null when there is none
};

/// One parsed text. It does not refer to the text that it was parsed from.
struct Program {
  const Expr* module = nullptr;  ///< the metadata of a `module` directive, if there is one
  std::span<const Import> imports;
  std::span<const FunctionDef> definitions;
  const Expr* main = nullptr;  ///< null when there are only directives and definitions
  std::unique_ptr<SyntaxArena> arena;
};

}  // namespace zop
