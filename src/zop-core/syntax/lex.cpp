/*
 * Turns source text into a flat list of tokens in one pass from left to right, and stops at the
 * first error. A string with interpolations is split up: `"a\(1)b"` gives StringStart, Text,
 * InterpStart, Number, InterpEnd, Text, StringEnd. The stack of open interpolations tells whether
 * a `)` is plain punctuation or leads back into the string around it. Token texts are views of the
 * source, or of the arena where escapes had to be decoded, so both must outlive the tokens.
 */
#include "zop-core/syntax/lex.h"

#include <fmt/core.h>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace zop {
namespace {

constexpr bool is_name_start(char c) { return is_alpha(c) || c == '_'; }
constexpr bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

std::unexpected<SyntaxError> error_at(size_t offset, std::string message) {
  return std::unexpected(SyntaxError{std::move(message), offset});
}

class Lexer {
 public:
  Lexer(std::string_view source, SyntaxArena& arena) : source_(source), arena_(arena) {
    tokens_.reserve(source.size() / 2 + 1);
  }

  SyntaxResult<std::vector<Token>> run() && {
    // Blanks go before each end check, so trailing blanks or comments never reach `lex_token`,
    // which needs a byte to read.
    for (skip_blanks(); !at_end(); skip_blanks()) TRY(lex_token());
    if (!interpolations_.empty()) return error_at(position_, "unterminated string interpolation");
    push(TokenKind::End, {}, position_);
    return std::move(tokens_);
  }

 private:
  struct Interpolation {
    size_t quote;  ///< where the string around it opens
    // Counts brackets opened since the interpolation began, without its own parenthesis. Their
    // kinds are not told apart.
    size_t open_brackets = 0;
  };

  bool at_end() const { return position_ >= source_.size(); }
  // Past the end this gives a zero byte, so lookahead needs no bounds check.
  char peek(size_t ahead = 0) const { return position_ + ahead < source_.size() ? source_[position_ + ahead] : '\0'; }
  std::string_view text_from(size_t start) const { return source_.substr(start, position_ - start); }
  void push(TokenKind kind, std::string_view text, size_t offset) { tokens_.push_back({kind, text, offset}); }

  // `matches` must reject the zero byte, or the loop would not stop at the end of the source.
  void skip_while(bool (*matches)(char)) {
    while (matches(peek())) ++position_;
  }
  void skip_digits() {
    skip_while([](char c) { return is_digit(c); });
  }

  void skip_blanks() {
    for (;;) {
      skip_while([](char c) { return is_json_space(c) || c == '\f'; });
      if (peek() != '#') return;
      // A backslash takes the next byte with it, so it can carry a comment on to the next line.
      while (!at_end() && peek() != '\n') position_ = std::min(position_ + (peek() == '\\' ? 2 : 1), source_.size());
    }
  }

  SyntaxResult<void> lex_token() {
    const size_t start = position_;
    const char first = peek();
    if (is_name_start(first)) {
      push(TokenKind::Word, lex_ident(), start);
    } else if (is_digit(first) || (first == '.' && is_digit(peek(1)))) {
      push(TokenKind::Number, lex_number(), start);
    } else if (first == '.' && is_name_start(peek(1))) {
      ++position_;
      // Unlike `lex_ident`, this does not take `::`, so `.a::b` gives a field name of just `a`.
      skip_while(is_name_char);
      push(TokenKind::FieldName, text_from(start + 1), start);
    } else if (first == '$') {
      ++position_;
      // Blanks and even comments may stand between `$` and its name, but not after `@`.
      skip_blanks();
      if (!is_name_start(peek())) return error_at(start, "syntax error: $ needs a name");
      push(TokenKind::VarName, lex_ident(), start);
    } else if (first == '@') {
      ++position_;
      if (!is_name_start(peek())) return error_at(start, "syntax error: @ needs a format name");
      push(TokenKind::FormatName, lex_ident(), start);
    } else if (first == '"') {
      push(TokenKind::StringStart, {}, position_++);
      // Must come before `lex_punct`. In `"\((1))"` the first `)` finds a count of 1 and is
      // punctuation; the second finds 0 and resumes the string.
      return lex_string_stretch(start);
    } else if (first == ')' && !interpolations_.empty() && interpolations_.back().open_brackets == 0) {
      const size_t quote = interpolations_.back().quote;
      interpolations_.pop_back();
      push(TokenKind::InterpEnd, {}, position_++);
      return lex_string_stretch(quote);
    } else {
      return lex_punct();
    }
    return {};
  }

  std::string_view lex_ident() {
    const size_t start = position_;
    skip_while(is_name_char);
    // A name must follow the colons, so `a::b` is one word while `a:b` stops after `a`.
    while (peek() == ':' && peek(1) == ':' && is_name_start(peek(2))) {
      position_ += 2;
      skip_while(is_name_char);
    }
    return text_from(start);
  }

  std::string_view lex_number() {
    const size_t start = position_;
    skip_digits();
    if (peek() == '.') {
      ++position_;
      skip_digits();
    }
    if (to_lower(peek()) == 'e') {
      const size_t first_digit = peek(1) == '+' || peek(1) == '-' ? 2 : 1;
      // The exponent is taken only if it has a digit: `1e+` gives the number `1` and leaves `e+`
      // for the next tokens.
      if (is_digit(peek(first_digit))) {
        position_ += first_digit;
        skip_digits();
      }
    }
    return text_from(start);
  }

  /// The length of the longest operator that starts here, or 0.
  size_t punct_length() const {
    const char first = peek();
    const char second = peek(1);
    if (std::string_view("()[]{},:;").contains(first)) return 1;
    if (first == '.') return second == '.' ? 2 : 1;
    if (first == '?') return second == '/' && peek(2) == '/' ? 3 : 1;
    // Tested before the general `=` rule below, which would split `//` into two operators.
    if (first == '/' && second == '/') return peek(2) == '=' ? 3 : 2;
    if (std::string_view("|+-*/%=<>").contains(first)) return second == '=' ? 2 : 1;
    return first == '!' && second == '=' ? 2 : 0;
  }

  SyntaxResult<void> lex_punct() {
    const std::string_view rest = source_.substr(position_);
    const size_t length = punct_length();
    if (length == 0) {
      const std::string character = utf8_lossy(rest.substr(0, decode_utf8(rest).length));
      return error_at(position_, fmt::format("syntax error: unexpected character '{}'", character));
    }
    if (!interpolations_.empty()) {
      size_t& open = interpolations_.back().open_brackets;
      if (std::string_view("([{").contains(rest[0])) ++open;
      // A stray `]` or `}` may come at a count of 0, which would wrap around if lowered.
      if (std::string_view(")]}").contains(rest[0]) && open > 0) --open;
    }
    push(TokenKind::Punct, rest.substr(0, length), position_);
    position_ += length;
    return {};
  }

  /// Reads on in the string that opens at `quote`, to its end or to its next interpolation.
  SyntaxResult<void> lex_string_stretch(size_t quote) {
    const size_t start = position_;
    const std::string_view text = TRY(lex_text(quote));
    // An empty stretch makes no token, so `""` is just StringStart and StringEnd.
    if (!text.empty()) push(TokenKind::Text, text, start);
    if (peek() == '"') {
      push(TokenKind::StringEnd, {}, position_++);
    } else {
      push(TokenKind::InterpStart, {}, position_);
      position_ += 2;
      interpolations_.push_back({.quote = quote});
    }
    return {};
  }

  SyntaxResult<std::string_view> lex_text(size_t quote) {
    std::string decoded;
    for (;;) {
      const size_t start = position_;
      while (!at_end() && peek() != '"' && peek() != '\\') ++position_;
      // Also catches a lone backslash as the last byte. Past this check, `peek(1)` after a
      // backslash is a real byte.
      if (peek() != '"' && position_ + 1 >= source_.size()) return error_at(quote, "unterminated string literal");
      const bool done = peek() == '"' || peek(1) == '(';
      // Each escape adds a character, so an empty `decoded` means none was met and the source can
      // be viewed without a copy.
      if (done && decoded.empty()) return text_from(start);
      decoded += text_from(start);
      if (done) return arena_.keep_text(decoded);
      append_utf8(decoded, TRY(lex_escape()));
    }
  }

  SyntaxResult<char32_t> lex_escape() {
    if (peek(1) == 'u') return lex_escaped_code_point();
    const size_t which = std::string_view("\"\\/bfnrt").find(peek(1));
    if (which == std::string_view::npos) return error_at(position_, "invalid escape in string literal");
    position_ += 2;
    // Parallel to the string searched above: `n` is at index 5 there, and the newline at index 5
    // here.
    return U"\"\\/\b\f\n\r\t"[which];
  }

  SyntaxResult<char32_t> lex_escaped_code_point() {
    const char32_t unit = TRY(lex_unicode_escape());
    if (is_high_surrogate(unit) && peek() == '\\' && peek(1) == 'u') {
      const size_t second_escape = position_;
      const char32_t low = TRY(lex_unicode_escape());
      if (is_low_surrogate(low)) return combine_surrogates(unit, low);
      position_ = second_escape;
    }
    return is_scalar_value(unit) ? unit : REPLACEMENT_CHARACTER;
  }

  SyntaxResult<char32_t> lex_unicode_escape() {
    position_ += 2;
    char32_t unit = 0;
    for (size_t i = 0; i < 4; ++i) {
      const int digit = hex_value(peek(i));
      if (digit < 0) return error_at(position_, "invalid \\u escape");
      unit = unit << 4 | static_cast<char32_t>(digit);
    }
    // Moves only after four good digits, so an error points at the first digit.
    position_ += 4;
    return unit;
  }

  std::string_view source_;
  SyntaxArena& arena_;
  size_t position_ = 0;
  std::vector<Token> tokens_;
  std::vector<Interpolation> interpolations_;  ///< those still open, the innermost last
};

}  // namespace

SyntaxResult<std::vector<Token>> tokenize(std::string_view source, SyntaxArena& arena) {
  return Lexer(source, arena).run();
}

}  // namespace zop
