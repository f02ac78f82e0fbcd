#include "vemk/yaml/quoting.h"

#include <fmt/core.h>

#include <array>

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

/// NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR, which YAML 1.1 readers take for line breaks even inside quotes.
constexpr std::array<std::string_view, 3> UNICODE_BREAKS{"\u0085", "\u2028", "\u2029"};

/// The length of the Unicode line break at the start of `text`, or 0.
size_t unicode_break_length(std::string_view text) {
  if (text.front() != '\xC2' && text.front() != '\xE2') return 0;
  for (const std::string_view line_break : UNICODE_BREAKS) {
    if (text.starts_with(line_break)) return line_break.size();
  }
  return 0;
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
    if (unicode_break_length(text.substr(i)) > 0) return false;
    previous = c;
  }
  return !yaml_resolve_plain_scalar(text, {}) && !yaml11_special(text);
}

bool is_special_at_line_start(std::string_view text) {
  return starts_with_indicator(text, "...") || text.starts_with(BYTE_ORDER_MARK);
}

void yaml_quote(ByteBuffer& out, std::string_view text) {
  using namespace std::string_view_literals;
  constexpr std::string_view NAMED = "\0\b\t\n\f\r\"\\"sv;
  constexpr std::string_view NAMES = "0btnfr\"\\";
  out.push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (const size_t length = unicode_break_length(text.substr(i))) {
      out.append(fmt::format("\\u{:04x}", static_cast<uint32_t>(decode_utf8(text.substr(i)).code)));
      i += length - 1;
    } else if (!is_control(c) && c != '"' && c != '\\') {
      out.push_back(static_cast<uint8_t>(c));
    } else if (NAMED.contains(c)) {
      out.push_back('\\');
      out.append(NAMES.substr(NAMED.find(c), 1));
    } else {
      out.append(fmt::format("\\x{:02x}", static_cast<int>(c)));
    }
  }
  out.push_back('"');
}

}  // namespace zop::yaml
