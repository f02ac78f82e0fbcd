// The part of reading a pattern that is the same inside and outside brackets.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

#include "zop-core/re/char_class.h"
#include "zop-core/re/search.h"

namespace zop::re {

/// Groups and brackets count together.
inline constexpr size_t MAX_NESTING = 1000;

/// A position in a pattern, which is valid UTF-8. To look ahead, work on a copy.
class Scanner {
 public:
  explicit Scanner(std::string_view pattern) : pattern_(pattern), rest_(pattern) {}

  std::string_view rest() const { return rest_; }
  bool at_end() const { return rest_.empty(); }
  bool looking_at(std::string_view text) const { return rest_.starts_with(text); }
  bool looking_at_any(std::string_view bytes) const { return !at_end() && bytes.contains(rest_.front()); }

  /// Moves past `text` if it comes next.
  bool consume(std::string_view text);
  /// There must be a character left.
  char32_t take_char();
  /// Takes at most `limit` bytes for as long as they are among `bytes`.
  std::string_view take_any(std::string_view bytes, size_t limit = std::string_view::npos);
  /// Takes what comes before `delimiter` and moves past both; without a delimiter it moves to the end.
  std::optional<std::string_view> take_until(char delimiter);

  /// After a backslash: \d \w \s \h \p or a negation of one, if that is what comes next.
  RegexResult<std::optional<BtClassItem>> take_class_escape();
  /// After a backslash that is not the pattern's end: the character that the escape stands for. `place` ends the
  /// message for an undefined one.
  RegexResult<char32_t> take_escaped_char(std::string_view place = "");

  /// `message` with the current offset.
  std::unexpected<std::string> error(std::string_view message) const;

 private:
  RegexResult<BtClassItem> take_property(bool negated);
  RegexResult<char32_t> take_code_point(size_t max_digits, std::string_view closing = "");

  std::string_view pattern_;
  std::string_view rest_;
};

/// The value of `digits`, unless they are not all digits or it does not fit.
template <class Unsigned>
std::optional<Unsigned> parse_unsigned(std::string_view digits, int base = 10) {
  Unsigned value = 0;
  const auto [end, failure] = std::from_chars(digits.begin(), digits.end(), value, base);
  if (failure != std::errc() || end != digits.end()) return std::nullopt;
  return value;
}

/// Reads what follows a "[", within `depth` groups.
RegexResult<CharClass> bt_parse_class(Scanner& scanner, size_t depth);

}  // namespace zop::re
