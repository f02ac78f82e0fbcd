#include "vemk/yaml/quoting.h"

#include <fmt/core.h>

#include <algorithm>

#include "platform/ascii.h"
#include "platform/utf8.h"
#include "vemk/yaml/lines.h"
#include "vemk/yaml/scalars.h"

namespace zop::yaml {
namespace {

constexpr std::string_view DIGITS = "0123456789";
constexpr std::string_view GROUPED_DIGITS = "0123456789_";
constexpr std::string_view SIGNS = "+-";
constexpr std::string_view BLANKS = " \t";

constexpr bool is_control(char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; }

/// Characters that are escaped even inside quotes: those that YAML does not allow in a document at all (the C1
/// controls and the noncharacters U+FFFE and U+FFFF), and LINE SEPARATOR and PARAGRAPH SEPARATOR, which YAML 1.1
/// readers take for line breaks, as they do NEL, one of the C1 controls.
constexpr bool must_be_escaped(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFFFE || c == 0xFFFF;
}

/// The length of the character at the start of `text` when it is escaped even inside quotes, or 0.
size_t escaped_char_length(std::string_view text) {
  // No other lead byte starts one of them.
  if (text.front() != '\xC2' && text.front() != '\xE2' && text.front() != '\xEF') return 0;
  const Utf8Char c = decode_utf8(text);
  return must_be_escaped(c.code) ? c.length : 0;
}

/// Appends the escape of the character that starts `text` when it may not stand raw between double quotes, and gives
/// the length of that character; gives 0 for any other character.
size_t append_escape(ByteBuffer& out, std::string_view text) {
  using namespace std::string_view_literals;
  constexpr std::string_view NAMED = "\0\b\t\n\f\r"sv;
  constexpr std::string_view NAMES = "0btnfr";
  const char c = text.front();
  if (const size_t length = escaped_char_length(text)) {
    out.append(fmt::format("\\u{:04x}", static_cast<uint32_t>(decode_utf8(text).code)));
    return length;
  }
  if (!is_control(c)) return 0;
  if (NAMED.contains(c)) {
    out.push_back('\\');
    out.push_back(static_cast<uint8_t>(NAMES[NAMED.find(c)]));
  } else {
    out.append(fmt::format("\\x{:02x}", static_cast<int>(c)));
  }
  return 1;
}

/// Matches a text from the left. It is copied to try an alternative.
class Matcher {
 public:
  explicit Matcher(std::string_view text) : text_(text) {}

  bool done() const { return text_.empty(); }

  /// Takes up to `most` characters of `set`, and tells whether there were at least `least`.
  bool take(std::string_view set, size_t least, size_t most) {
    size_t count = 0;
    while (count < std::min(most, text_.size()) && set.contains(text_[count])) ++count;
    text_.remove_prefix(count);
    return count >= least;
  }
  bool one(std::string_view set) { return take(set, 1, 1); }
  bool maybe(std::string_view set) { return take(set, 0, 1); }
  bool some(std::string_view set) { return take(set, 1, SIZE_MAX); }
  bool any(std::string_view set) { return take(set, 0, SIZE_MAX); }
  bool grouped_number() { return one(DIGITS) && any(GROUPED_DIGITS); }

 private:
  std::string_view text_;
};

bool yaml11_int_form(Matcher m) {
  m.maybe(SIGNS);
  if (!m.one("0")) return m.grouped_number() && m.done();
  if (m.one("b")) return m.some("01_") && m.done();
  if (m.one("x")) return m.some("0123456789abcdefABCDEF_") && m.done();
  return m.any("01234567_") && m.done();
}

bool yaml11_base60_form(Matcher m) {
  m.maybe(SIGNS);
  const bool leading_zero = Matcher(m).one("0");
  if (!m.grouped_number() || !m.one(":")) return false;
  do {
    if (!(m.one("012345") ? m.maybe(DIGITS) : m.one(DIGITS))) return false;
  } while (m.one(":"));
  return m.done() ? !leading_zero : m.one(".") && m.any(GROUPED_DIGITS) && m.done();
}

bool yaml11_exponent_tail(Matcher m) { return m.done() || (m.one("eE") && m.one(SIGNS) && m.some(DIGITS) && m.done()); }

bool yaml11_float_form(Matcher m) {
  if (m.one(".")) return m.grouped_number() && yaml11_exponent_tail(m);
  return m.maybe(SIGNS) && m.grouped_number() && m.one(".") && m.any(GROUPED_DIGITS) && yaml11_exponent_tail(m);
}

bool yaml11_time_form(Matcher m) {
  const auto sixtieths = [&] { return m.one(":") && m.take(DIGITS, 2, 2); };
  if (!((m.one("Tt") || m.some(BLANKS)) && m.take(DIGITS, 1, 2) && sixtieths() && sixtieths())) return false;
  if (m.one(".")) m.any(DIGITS);
  if (m.done()) return true;
  m.any(BLANKS);
  if (m.one("Z")) return m.done();
  return m.one(SIGNS) && m.take(DIGITS, 1, 2) && (m.done() || (sixtieths() && m.done()));
}

bool yaml11_date_form(Matcher m) {
  if (!(m.take(DIGITS, 4, 4) && m.one("-") && m.take(DIGITS, 1, 2) && m.one("-"))) return false;
  const bool has_day = m.take(DIGITS, 1, 2);
  return m.done() || (has_day && yaml11_time_form(m));
}

/// What only YAML 1.1 takes for something other than a string.
bool yaml11_special(std::string_view text) {
  if (is_alpha(text.front())) return false;
  const Matcher m(text);
  return text == "=" || text == "<<" || yaml11_int_form(m) || yaml11_base60_form(m) || yaml11_float_form(m) ||
         yaml11_date_form(m);
}

}  // namespace

bool yaml_plain_safe(std::string_view text) {
  if (text.empty() || text.back() == ' ' || text.back() == ':') return false;
  if (std::string_view(" -?:,[]{}#&*!|>'\"%@`").contains(text.front())) return false;
  char previous = '\0';
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_control(c) || (c == '#' && previous == ' ') || (c == ' ' && previous == ':')) return false;
    if (escaped_char_length(text.substr(i)) > 0) return false;
    previous = c;
  }
  return !yaml_resolve_plain_scalar(text, {.exact_big_integers = true}) && !yaml11_special(text);
}

bool is_special_at_line_start(std::string_view text) {
  return starts_with_indicator(text, "...") || text.starts_with(BYTE_ORDER_MARK);
}

void yaml_quote(ByteBuffer& out, std::string_view text) {
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    if (const size_t length = append_escape(out, text.substr(i))) {
      i += length;
      continue;
    }
    const char c = text[i++];
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(static_cast<uint8_t>(c));
  }
  out.push_back('"');
}

void yaml_requote_json(ByteBuffer& out, std::string_view json) {
  for (size_t i = 0; i < json.size();) {
    const size_t length = append_escape(out, json.substr(i));
    if (length == 0) out.push_back(static_cast<uint8_t>(json[i]));
    i += std::max<size_t>(length, 1);
  }
}

}  // namespace zop::yaml
