// The syntax tree of a pattern. Quantifiers stack, so a tree can be as deep as its pattern is long; the nodes lie side
// by side and name their children by index, which makes the release of a tree a loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zop-core/re/char_class.h"
#include "zop-core/re/search.h"

namespace zop::re {

enum class BtAssertion : uint8_t {
  TextStart,
  TextEnd,
  LineStart,
  LineEnd,
  TextEndOrFinalNewline,
  WordBoundary,
  NotWordBoundary,
  SearchStart,
};

using NodeId = size_t;

namespace node {

struct Empty {};

struct Literal {
  char32_t code;
  bool case_insensitive;
};

struct AnyChar {
  bool dot_all;
};

struct Class {
  size_t index;  ///< in `SyntaxTree::classes`
};

struct Assertion {
  BtAssertion kind;
};

struct Group {
  NodeId child;
  std::optional<size_t> number;  ///< none unless it captures
};

struct LookAround {
  NodeId child;
  bool behind;
  bool negated;
};

/// An atomic group, or what a possessive quantifier puts around its repeat.
struct Atomic {
  NodeId child;
};

struct Repeat {
  NodeId child;
  uint32_t min;
  std::optional<uint32_t> max;
  bool greedy = true;
  bool is_operator = false;  ///< written as *, + or ?, with no other quantifier stacked on or under it
  RegexOptions options;      ///< in force where the quantifier stands
};

struct Backref {
  std::variant<uint64_t, std::string> group;  ///< a number or a name
  bool case_insensitive;
};

struct Concat {
  std::vector<NodeId> children;
};

struct Alternation {
  std::vector<NodeId> children;
};

}  // namespace node

using BtNode =
    std::variant<node::Empty, node::Literal, node::AnyChar, node::Class, node::Assertion, node::Group, node::LookAround,
                 node::Atomic, node::Repeat, node::Backref, node::Concat, node::Alternation>;

struct SyntaxTree {
  std::vector<BtNode> nodes;       ///< children come before their parents, and the root is last
  std::vector<CharClass> classes;  ///< each once, however often the pattern has it
  GroupNames capture_names;

  NodeId root() const { return nodes.size() - 1; }
};

/// `pattern` is valid UTF-8. The offset in a message counts characters.
RegexResult<SyntaxTree> parse_pattern(std::string_view pattern, RegexOptions options);

/// Merges loops as RE2 does when it reads a pattern, for the machines that find RE2's matches. Where *, + or ? stands
/// on a group that captures nothing and holds just another of them, alike greedy and under the same options, RE2 keeps
/// one loop: the inner one if the two are the same, else a * of what the inner one repeats.
void merge_operator_loops(SyntaxTree& tree);

/// Whether the pattern has look-around, a back-reference, an atomic group, a possessive quantifier, \G or \Z.
bool needs_backtracking(const SyntaxTree& tree);

}  // namespace zop::re
