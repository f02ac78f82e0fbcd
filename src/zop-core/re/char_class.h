// Character classes as a pattern writes them, and the characters that they stand for.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "zop-core/re/code_set.h"

namespace zop::re {

/// Which family of machines runs a pattern. They differ in a few corners of Unicode:
///                Linear                                 Backtracking
///     \d         Nd                                     N
///     \w, \b     Alphabetic, M, Nd, Pc, Join_Control    Alphabetic, N, "_"
///     any case   simple case folding                    the lowercase and uppercase mappings
/// and in that the backtracking machine refuses a turn of a loop that consumes nothing.
enum class Dialect : uint8_t { Linear, Backtracking };

/// One of \d \w \s \h, by its lower-case letter.
struct PerlClass {
  char letter;
  bool negated;
};

/// A POSIX class or a Unicode property.
struct NamedClass {
  const CodeSet* members;
  bool negated;
};

/// A bracket within a bracket, by its place in `CharClass::sets`.
struct NestedClass {
  size_t index;
};

using BtClassItem = std::variant<CodeRange, PerlClass, NamedClass, NestedClass>;

/// One pair of brackets: the intersection of its operands, each of which is the union of its items.
struct BtClassSet {
  std::vector<std::vector<BtClassItem>> operands;
  bool negated = false;
};

struct CharClass {
  std::vector<BtClassSet> sets;  ///< the outermost comes last
  bool case_insensitive = false;
};

/// The members of [:name:]; none for an unknown name.
const CodeSet& posix_class(std::string_view name);

bool is_word_character(char32_t code, Dialect dialect);

/// Whether `code` is a member, in the backtracking dialect.
bool bt_class_matches(const CharClass& char_class, char32_t code);

/// All the members, in the linear dialect.
CodeSet resolve_class(const CharClass& char_class);

}  // namespace zop::re
