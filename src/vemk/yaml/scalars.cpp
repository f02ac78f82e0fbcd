/*
 * Turns the text of YAML scalars into values or strings. A plain scalar is tried as a keyword,
 * then as an integer, then as a float, and what none of them takes is reported as no value, so the
 * caller keeps it as a string. Quoted scalars and plain ones over several lines share
 * `yaml_fold_break`, while block scalars arrive as separate lines and have folding rules of their
 * own. Helpers with a `std::string_view&` parameter consume what they read, so the view is the
 * only reading position and the order of calls matters.
 */
#include "vemk/yaml/scalars.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/arithmetic.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/try.h"
#include "platform/utf8.h"
#include "vemk/yaml/lines.h"

namespace zop::yaml {
namespace {

// Letter case is ignored, so "Null" and "YES" count too. The longest words, "false" and "+.inf",
// have five characters, and longer text is turned away before it is copied. A new word must fit
// that limit or raise it.
std::optional<Value> resolve_keyword(std::string_view text) {
  using Limits = std::numeric_limits<double>;
  constexpr size_t LONGEST_KEYWORD = 5;
  if (text.size() > LONGEST_KEYWORD) return std::nullopt;
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), to_lower);
  const std::string_view word = lowered;
  if (word.empty() || word == "~" || word == "null") return Value();
  if (word == "true" || word == "yes" || word == "on") return Value::from_bool(true);
  if (word == "false" || word == "no" || word == "off") return Value::from_bool(false);
  if (word == ".inf" || word == "+.inf") return Value::from_f64(Limits::infinity());
  if (word == "-.inf") return Value::from_f64(-Limits::infinity());
  if (word == ".nan") return Value::from_f64(Limits::quiet_NaN());
  return std::nullopt;
}

/// A decimal integer beyond 64 bits, as a big number whose digits JSON takes: without a plus sign or leading zeros.
Value big_integer(bool negative, std::string_view digits) {
  // For text of nothing but zeros the search gives `npos`; the minimum keeps the cut within the
  // text.
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  return bignum_from_str((negative ? "-" : "") + std::string(digits));
}

std::optional<Value> resolve_integer(std::string_view text, const JsonReadOptions& options) {
  constexpr uint64_t SIGN_BIT = uint64_t{1} << 63;
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // A base prefix needs something behind it: "0x1F" is read in base 16 from "1F" and gives 31,
  // while a bare "0x" stays with base 10.
  const char prefix = text.size() > 2 && text[0] == '0' ? to_lower(text[1]) : '\0';
  const int base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : 10;
  const std::string_view digits = text.substr(base == 10 ? 0 : 2);
  const std::optional<uint64_t> magnitude = parse_integer<uint64_t>(digits, base);
  // The magnitude is parsed without its sign, so the range is checked here: a negative number may
  // reach 2^63, the magnitude of the lowest `int64_t`.
  if (!magnitude || (negative && *magnitude > SIGN_BIT)) {
    // Options that keep integers exact keep the digits of a longer one too, as the JSON reader's fallback does.
    const bool is_decimal = base == 10 && !digits.empty() && std::ranges::all_of(digits, is_digit);
    if (is_decimal && (options.exact_integers || options.exact_big_integers)) return big_integer(negative, digits);
    // No integer here sends the caller on to `parse_double`, so without those options a longer
    // decimal integer becomes a float.
    return std::nullopt;
  }

  const bool exact = options.exact_integers || (options.exact_big_integers && *magnitude > MAX_EXACT_INTEGER);
  // Negating the unsigned magnitude wraps instead of overflowing, so 2^63 ends as the lowest
  // `int64_t`. Positive numbers from 2^63 on fit only the unsigned form.
  Value integer = !negative && *magnitude >= SIGN_BIT
                      ? Value::from_u64(*magnitude)
                      : Value::from_i64(static_cast<int64_t>(negative ? -*magnitude : *magnitude));
  // "-0" loses its sign here, because it has passed through an integer.
  return exact ? integer : Value::from_f64(integer.to_double());
}

/// What a run of white space that follows a line break adds to that break.
size_t take_further_breaks(std::string_view& text) {
  const std::string_view rest = skip_while(text, is_space);
  // `rest` is the tail of `text`, so the range between their starts is the white space just
  // skipped.
  const auto breaks = static_cast<size_t>(std::count(text.begin(), rest.begin(), '\n'));
  text = rest;
  return breaks;
}

/// `text` starts behind a line break. The first `protected_size` bytes of `out` are never trimmed.
void yaml_fold_break(std::string_view& text, std::string& out, size_t protected_size = 0) {
  while (out.size() > protected_size && is_blank(out.back())) out.pop_back();
  const size_t breaks = take_further_breaks(text);
  // One break becomes a space and n+1 breaks become n: "a", two empty lines and "b" give "a\n\nb".
  out.append(std::max<size_t>(breaks, 1), breaks > 0 ? '\n' : ' ');
}

// `text` must not be empty.
char take_char(std::string_view& text) {
  const char first = text.front();
  text.remove_prefix(1);
  return first;
}

std::expected<char32_t, std::string> take_hex_escape(std::string_view& text, size_t digits) {
  const auto code = text.size() < digits ? std::nullopt : parse_integer<uint32_t>(text.substr(0, digits), 16);
  // Characters are counted, not bytes, to tell a short escape from one with a wrong digit. After
  // an error `text` is left where it was.
  if (!code)
    return std::unexpected(count_code_points(text) < digits ? "a truncated escape" : "a bad hex digit in an escape");
  text.remove_prefix(digits);
  return *code;
}

std::expected<char32_t, std::string> take_utf16_escape(std::string_view& text) {
  const char32_t unit = TRY(take_hex_escape(text, 4));
  if (!is_high_surrogate(unit) || !text.starts_with("\\u") || text.size() < 6) return unit;
  const auto low = parse_integer<uint32_t>(text.substr(2, 4), 16).value_or(0);
  if (!is_low_surrogate(low)) return unit;
  text.remove_prefix(6);
  return combine_surrogates(unit, low);
}

/// `text` starts behind a backslash.
std::expected<char32_t, std::string> take_escape(std::string_view& text) {
  // The two tables run in parallel: the letter at a position in the first has its meaning at the
  // same position in the second, so an addition must go into both.
  constexpr std::string_view LETTERS = "0abt\tnvfre \"/\\N_LP";
  constexpr char32_t MEANINGS[] = U"\0\a\b\t\t\n\v\f\r\x1B \"/\\\x85\xA0\u2028\u2029";
  if (text.empty()) return std::unexpected("an unterminated escape");
  // Decoded before the first byte is taken, so that the message can show a whole character of
  // several bytes.
  const std::string_view character = text.substr(0, decode_utf8(text).length);
  const char letter = take_char(text);
  if (letter == 'x') return take_hex_escape(text, 2);
  if (letter == 'u') return take_utf16_escape(text);
  if (letter == 'U') return take_hex_escape(text, 8);
  if (!LETTERS.contains(letter)) return std::unexpected("an unknown escape: \\" + utf8_lossy(character));
  return MEANINGS[LETTERS.find(letter)];
}

}  // namespace

std::optional<Value> yaml_resolve_plain_scalar(std::string_view text, const JsonReadOptions& options) {
  if (std::optional<Value> keyword = resolve_keyword(text)) return keyword;
  // Reading `text[0]` relies on the keyword step, which has already answered for empty text.
  if (!is_digit(text[0]) && !std::string_view("+-.").contains(text[0])) return std::nullopt;
  if (std::optional<Value> integer = resolve_integer(text, options)) return integer;
  // The words that `parse_double` knows are not finite either.
  const std::optional<double> number = parse_double(text);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return Value::from_f64(*number);
}

std::string yaml_fold_plain(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const char c = take_char(text);
    if (c == '\n') {
      yaml_fold_break(text, out);
    } else {
      out += c;
    }
  }
  return out;
}

// `text` must start with the opening quote, whichever of the two it is. On success it is left just
// behind the closing one.
std::expected<std::string, std::string> yaml_parse_quoted(std::string_view& text) {
  const char quote = take_char(text);
  std::string out;
  // The length of `out` up to the end of the last escape. Folding trims blanks before a break, but
  // not those an escape wrote: "a\x20", a break and "b" keep the escaped space and add the folded
  // one.
  size_t escaped_size = 0;
  while (!text.empty()) {
    const char c = take_char(text);
    if (c == quote) {
      // Within single quotes a doubled quote stands for one, so 'it''s' gives it's.
      if (quote == '"' || !text.starts_with(quote)) return out;
      out += take_char(text);
    } else if (c == '\n') {
      yaml_fold_break(text, out, escaped_size);
    } else if (c != '\\' || quote != '"') {
      out += c;
    } else if (text.starts_with('\n')) {
      // An escaped break joins the lines without a space. It is still in `text` and gets counted,
      // hence the minus one: only the empty lines after it add breaks.
      out.append(take_further_breaks(text) - 1, '\n');
      escaped_size = out.size();
    } else {
      const char32_t code = TRY(take_escape(text));
      // A lone surrogate, or a number beyond U+10FFFF from \U, cannot be encoded and is replaced.
      append_utf8(out, is_scalar_value(code) ? code : REPLACEMENT_CHARACTER);
      escaped_size = out.size();
    }
  }
  return std::unexpected("an unterminated quoted string");
}

// `header` must begin with its indicator character. Digit and chomping sign may come in either
// order, so ">2-" and ">-2" mean the same; 0 is refused.
std::optional<BlockScalarStyle> parse_block_scalar_header(std::string_view header) {
  BlockScalarStyle style{.folded = take_char(header) == '>'};
  for (const char c : header) {
    if (c == '+' || c == '-') {
      style.chomping = c == '+' ? BlockScalarStyle::Chomping::Keep : BlockScalarStyle::Chomping::Strip;
    } else if (c >= '1' && c <= '9') {
      style.indentation = c - '0';
    } else if (!is_blank(c)) {
      return std::nullopt;
    }
  }
  return style;
}

std::string join_block_scalar(std::span<const std::string_view> lines, BlockScalarStyle style) {
  std::string text;
  std::string_view previous;
  // Empty lines are held back until a line with text follows, since those at the end are subject
  // to chomping instead.
  size_t empty_lines = 0;
  for (const std::string_view line : lines) {
    if (line.empty()) {
      ++empty_lines;
      continue;
    }
    if (!previous.empty()) {
      // Folding leaves the breaks around a more indented line alone.
      if (!style.folded || is_blank(previous[0]) || is_blank(line[0])) {
        text += '\n';
      } else if (empty_lines == 0) {
        text += ' ';
      }
    }
    // When folding, "a" and "b" give "a b", but with an empty line between them only that line's
    // break is written: "a\nb". The literal style adds its own break and gives "a\n\nb".
    text.append(std::exchange(empty_lines, 0), '\n').append(line);
    previous = line;
  }
  // `previous` is still empty if no line had text; then only `Keep` yields anything, one break for
  // each empty line.
  if (!previous.empty() && style.chomping != BlockScalarStyle::Chomping::Strip) text += '\n';
  if (style.chomping == BlockScalarStyle::Chomping::Keep) text.append(empty_lines, '\n');
  return text;
}

}  // namespace zop::yaml
