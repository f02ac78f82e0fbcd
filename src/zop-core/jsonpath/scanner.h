// The tokens of a JSONPath query: names, strings and numbers.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/try.h"

namespace zop {

/// The error is the message for the user.
template <class T>
using JsonPathResult = std::expected<T, std::string>;

/// A position in a query, which is valid UTF-8. What reads a token is called at its first byte.
class JsonPathScanner {
 public:
  explicit JsonPathScanner(std::string_view text) : text_(text) {}

  bool at_end() const { return position_ == text_.size(); }
  /// The next byte; 0 at the end.
  uint8_t peek() const { return at_end() ? 0 : static_cast<uint8_t>(text_[position_]); }
  bool at_string() const { return peek() == '\'' || peek() == '"'; }
  bool at_number() const { return peek() == '-' || is_digit(peek()); }
  bool at_name() const { return is_alpha(peek()) || peek() == '_' || peek() >= 0x80; }

  bool consume(std::string_view token);
  /// Moves past `token` and the blanks before it, or not at all.
  bool consume_after_blanks(std::string_view token);
  /// Tells whether there were any.
  bool skip_blanks() { return !take_while(is_json_space).empty(); }

  std::string_view read_name();
  /// The name of a function, or a keyword.
  std::string_view read_word();
  JsonPathResult<std::string> read_string();
  /// An index, or a part of a slice.
  JsonPathResult<int64_t> read_integer();
  JsonPathResult<double> read_number();

  /// The error for the current position.
  std::unexpected<std::string> fail(std::string_view message) const;

 private:
  std::string_view take_while(bool (*accepts)(int));
  JsonPathResult<char32_t> read_escape(char quote);
  JsonPathResult<char32_t> read_unicode_escape();
  JsonPathResult<char32_t> read_hex4();

  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace zop
