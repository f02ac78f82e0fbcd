// The instructions that the backtracking machine and the thread list both run.
//
// Jumps are relative, so the code of a repeated part can be copied as it is. The body of a look-around or an atomic
// group follows its instruction and ends with a `Match` of its own. Slots hold byte positions: 2k and 2k + 1 the start
// and end of group k, and those after the last group's the position at which a loop's current turn began.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zop-core/re/syntax.h"

namespace zop::re {

enum class Op : uint8_t {
  Char,              ///< the character `operand`
  CharFold,          ///< any character that the dialect reduces to `operand` when it ignores case
  AnyExceptNewline,  ///< any character but a line feed
  AnyChar,           ///< any character
  Class,             ///< a member of class `operand`
  Split,             ///< goes on, or failing that jumps
  SplitLazy,         ///< jumps, or failing that goes on
  Jump,              ///< jumps
  Save,              ///< records the position in slot `operand`
  CheckProgress,     ///< fails if slot `operand` holds the position
  Assert,            ///< tests the `BtAssertion` `operand`
  Backref,           ///< the text of group `operand` again
  BackrefFold,       ///< the same, ignoring case
  LookAhead,         ///< tests the body, then jumps
  LookBehind,        ///< the same; the body is `operand` characters wide, or of `VARIABLE_WIDTH`
  Atomic,            ///< runs the body to its first success, then jumps
  Match,             ///< success
};

inline constexpr uint32_t VARIABLE_WIDTH = UINT32_MAX;
inline constexpr size_t UNSET_SLOT = SIZE_MAX;

/// The backtracking machine gives up a search that takes more steps than this, with `TOO_MANY_STEPS`.
inline constexpr uint64_t MAX_STEPS = 100'000'000;
inline constexpr std::string_view TOO_MANY_STEPS = "regex match is too complex (backtracking limit reached)";

struct BtInst {
  Op op;
  bool negated = false;  ///< of a look-around
  uint32_t operand = 0;
  int32_t jump = 0;  ///< from this instruction
};

struct Program {
  std::vector<BtInst> instructions;
  size_t slot_count = 0;
  /// Whether the body of some unbounded repeat can match nothing. Backtracking then refuses a turn that RE2 takes, and
  /// may find another match.
  bool has_empty_loop = false;
};

/// For the linear dialect, the tree must not need backtracking.
RegexResult<Program> compile_tree(const SyntaxTree& tree, Dialect dialect);

/// The position of the character before `position`, which is not 0.
size_t previous_position(std::string_view text, size_t position);

bool assertion_holds(BtAssertion kind, Dialect dialect, std::string_view text, size_t position, size_t search_start);

/// The span between two slots of a group, if they make one.
inline std::optional<Span> span_between(size_t start, size_t end) {
  if (end == UNSET_SLOT || start > end) return std::nullopt;
  return Span{start, end};
}

}  // namespace zop::re
