/*
 * Gives each code point a signature, one bit for each class or literal of the pattern that takes
 * it, and rewrites a text by swapping every non-ASCII character for an ASCII one with the same
 * signature. The constructor gathers the parts first and only then fills the table of ASCII
 * signatures, which `translate` searches. Answers are remembered from one call of `translate` to
 * the next.
 */
#include "zop-core/re/ascii_stand_ins.h"

#include <algorithm>

#include "platform/utf8.h"
#include "zop-core/re/unicode.h"

namespace zop::re {

AsciiStandIns::AsciiStandIns(const SyntaxTree& tree, std::span<const CodeSet> classes)
    : parts_(classes.begin(), classes.end()) {
  std::vector<std::pair<char32_t, bool>> literals;
  for (const BtNode& node : tree.nodes) {
    if (const auto* literal = std::get_if<node::Literal>(&node)) {
      literals.emplace_back(literal->code, literal->case_insensitive);
    }
  }
  // `unique` drops only equal neighbours, so the sort has to come first. A literal that occurs
  // twice would otherwise use up two of the `MAX_PARTS` parts.
  std::ranges::sort(literals);
  const auto [repeats, end] = std::ranges::unique(literals);
  literals.erase(repeats, end);
  if (parts_.size() + literals.size() > MAX_PARTS) {
    usable_ = false;
    return;
  }
  // A literal that ignores case stands for the same characters as in the pattern's RE2 form.
  for (const auto& [code, case_insensitive] : literals) {
    const CodeSet alone({{code, code}});
    parts_.push_back(case_insensitive ? with_case_variants(alone) : alone);
  }
  for (char32_t code = 0; code < ascii_signatures_.size(); ++code) ascii_signatures_[code] = signature(code);
}

uint64_t AsciiStandIns::signature(char32_t code) const {
  uint64_t bits = (is_word_character(code, Dialect::Linear) ? 1 : 0) | (code == '\n' ? 2 : 0);
  for (size_t i = 0; i < parts_.size(); ++i) {
    // The two lowest bits are taken, so part 0 gets bit 2 and part 61, the last that `MAX_PARTS`
    // allows, gets bit 63.
    if (parts_[i].contains(code)) bits |= uint64_t{4} << i;
  }
  return bits;
}

char AsciiStandIns::find_stand_in(char32_t code) const {
  const auto found = std::ranges::find(ascii_signatures_, signature(code));
  return found == ascii_signatures_.end() ? NO_STAND_IN : static_cast<char>(found - ascii_signatures_.begin());
}

std::optional<std::string> AsciiStandIns::translate(std::string_view text) {
  if (!usable_) return std::nullopt;
  std::string translated;
  translated.reserve(text.size());
  for (size_t position = 0; position < text.size();) {
    const size_t ascii = ascii_prefix_length(text.substr(position));
    translated.append(text.substr(position, ascii));
    position += ascii;
    if (position == text.size()) break;
    const Utf8Char next = decode_utf8(text.substr(position));
    position += next.length;
    // This comes before the insertion, as clearing afterwards would leave `known` pointing at an
    // erased entry.
    if (known_.size() >= MAX_KNOWN) known_.clear();
    const auto [known, added] = known_.try_emplace(next.code);
    // A failed search is remembered too, as `NO_STAND_IN`.
    if (added) known->second = find_stand_in(next.code);
    if (known->second == NO_STAND_IN) return std::nullopt;
    translated += known->second;
  }
  return translated;
}

}  // namespace zop::re
