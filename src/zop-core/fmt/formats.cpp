/*
 * Writes a value as text in a format chosen by name. `apply_format` picks the function, and the
 * formats that quote or escape share `append_quoted`, which is driven by a small table for each of
 * them. Rows and shell words go through `append_scalar`, so that numbers and booleans stay bare.
 * Both base encodings are instances of `Radix`, which differ in alphabet and padding.
 */
#include "zop-core/fmt/formats.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/arithmetic.h"
#include "platform/ascii.h"
#include "platform/decimal.h"
#include "zop-core/fmt/printer.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/items.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

struct Replacement {
  char byte;
  std::string_view text;
};

/// How a format writes a text.
struct Quoting {
  // Written before and after the text; empty for formats that only escape.
  std::string_view quote;
  std::span<const Replacement> replacements;
};

constexpr Replacement HTML_REPLACEMENTS[] = {
    {'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}, {'\'', "&apos;"}, {'"', "&quot;"}};
constexpr Replacement CSV_REPLACEMENTS[] = {{'"', "\"\""}};
// Tabs and line breaks would otherwise split a cell or a row. The backslash is replaced too, so
// that a backslash followed by a t in the text stays distinct from a tab.
constexpr Replacement TSV_REPLACEMENTS[] = {{'\\', "\\\\"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}};
// Nothing can be escaped inside single quotes in a shell, so the quotes are closed, an escaped
// quote is added, and they are opened again: it's becomes 'it'\''s'.
constexpr Replacement SHELL_REPLACEMENTS[] = {{'\'', "'\\''"}};

constexpr Quoting HTML{"", HTML_REPLACEMENTS};
constexpr Quoting CSV{"\"", CSV_REPLACEMENTS};
constexpr Quoting TSV{"", TSV_REPLACEMENTS};
constexpr Quoting SHELL{"'", SHELL_REPLACEMENTS};

void append_quoted(ByteBuffer& out, std::string_view text, const Quoting& quoting) {
  out.append(quoting.quote);
  // A single pass over the original text, so the & of an inserted &lt; is not replaced again.
  // Going byte by byte leaves longer UTF-8 characters whole, because the bytes in the tables are
  // all ASCII, and those never occur inside such a character.
  for (const char byte : text) {
    const auto replacement = std::ranges::find(quoting.replacements, byte, &Replacement::byte);
    if (replacement == quoting.replacements.end()) {
      out.push_back(static_cast<uint8_t>(byte));
    } else {
      out.append(replacement->text);
    }
  }
  out.append(quoting.quote);
}

/// Writes a boolean or a number bare, and a string quoted. A big number from binary input can hold any text, which is
/// no safer than a string unless it really is a number.
void append_scalar(ByteBuffer& out, const Value& scalar, const Quoting& quoting) {
  if (scalar.is_string() || (scalar.is_bignum() && !is_json_number(scalar.text()))) {
    append_quoted(out, lossy_text(scalar.string()), quoting);
  } else {
    print_value(scalar, compact_print_options(), out);
  }
}

EvalResult<String> format_html(const Value& input) {
  ByteBuffer out;
  append_quoted(out, value_to_text(input), HTML);
  return String(out.text());
}

EvalResult<String> format_uri(const Value& input) {
  // Together with letters and digits, the characters that RFC 3986 calls unreserved.
  constexpr std::string_view UNRESERVED_MARKS = "-_.~";
  constexpr std::string_view HEX_DIGITS = "0123456789ABCDEF";
  const String text = value_to_text(input);
  std::string out;
  for (const uint8_t byte : as_bytes(text)) {
    if (is_alnum(byte) || UNRESERVED_MARKS.contains(static_cast<char>(byte))) {
      out += static_cast<char>(byte);
    } else {
      // Escapes bytes, not characters, so a character of several bytes takes several escapes. The
      // high four bits come first: a slash is 0x2F and gives %2F.
      out += {'%', HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0xF]};
    }
  }
  return String(out);
}

EvalResult<String> format_row(const Value& input, std::string_view name, uint8_t separator, const Quoting& quoting) {
  if (!is_list(input)) return eval_error("{} cannot be {}-formatted, only array", value_error_text(input), name);
  ByteBuffer out;
  for (size_t i = 0; i < list_length(input); ++i) {
    const Value cell = list_item(input, i);
    if (is_list(cell) || cell.is_object() || cell.is_extension()) return value_error(cell, "is not valid in a csv row");
    // Decided by position and not by whether `out` is empty, because null writes nothing and must
    // still keep its column: [null, 1] gives ,1 in CSV.
    if (i > 0) out.push_back(separator);
    if (!cell.is_null()) append_scalar(out, cell, quoting);
  }
  return String(out.text());
}

EvalResult<String> format_shell(const Value& input) {
  // A value that is not a list is handled as a list of one word.
  const Array words = is_list(input) ? list_items(input) : Array{input};
  ByteBuffer out;
  for (const Value& word : words) {
    if (is_list(word) || word.is_object()) return value_error(word, "can not be escaped for shell");
    // Here an empty buffer does mean the first word, since every word writes something: an empty
    // string gives '' and null is spelled out.
    if (!out.empty()) out.push_back(' ');
    // An extension value turns into a string of its JSON text, which makes `append_scalar` quote
    // it.
    append_scalar(out, word.is_extension() ? Value(compact_json(word)) : word, SHELL);
  }
  return String(out.text());
}

/// An encoding of RFC 4648. These are more lenient than the base64 of stored data: they stop at the first "=" and ask
/// for no padding.
class Radix {
 public:
  // The alphabet's size must be a power of two, because the number of its trailing zero bits is
  // taken as the bits per digit: 6 for 64 characters and 5 for 32.
  constexpr Radix(std::string_view alphabet, size_t group_size)
      : alphabet_(alphabet), digit_bits_(std::countr_zero(alphabet.size())), group_size_(group_size) {
    values_.fill(NOT_A_DIGIT);
    for (size_t i = 0; i < alphabet.size(); ++i) values_[static_cast<uint8_t>(alphabet[i])] = static_cast<uint8_t>(i);
  }

  // Gathers bytes in `bits` and takes digits off the top, with `held` counting the low bits not
  // yet written. The byte M is 01001101: 010011 gives T, the remaining 01 is filled up to 010000
  // and gives Q, and padding to a group of 4 makes TQ==.
  String encode(const Value& input) const {
    const String text = value_to_text(input);
    ByteBuffer out;
    const auto put_digit = [&](uint32_t bits) {
      // The mask is needed because bits that were already written stay in `bits` above the held
      // ones.
      out.push_back(static_cast<uint8_t>(alphabet_[bits & (alphabet_.size() - 1)]));
    };
    uint32_t bits = 0;
    int held = 0;
    for (const uint8_t byte : as_bytes(text)) {
      bits = bits << 8 | byte;
      // Fewer than `digit_bits_` bits are held before each byte, so `bits` has ample room. In
      // base32 one byte can complete two digits, hence a loop.
      for (held += 8; held >= digit_bits_;) put_digit(bits >> (held -= digit_bits_));
    }
    if (held > 0) put_digit(bits << (digit_bits_ - held));
    out.append(round_up(out.size(), group_size_) - out.size(), '=');
    return String(out.text());
  }

  // The reverse of `encode`: each digit adds its bits, and a byte is written as soon as 8 are
  // held. TQ gives 12 bits, which make the byte M and leave 4 that are dropped.
  EvalResult<String> decode(const Value& input) const {
    const auto invalid = [&] {
      return eval_error("{} is not valid base{} data", value_error_text(input), alphabet_.size());
    };
    const String text = value_to_text(input);
    ByteBuffer out;
    uint32_t bits = 0;
    int held = 0;
    for (const uint8_t digit : as_bytes(text.view().substr(0, text.view().find('=')))) {
      if (values_[digit] == NOT_A_DIGIT) return invalid();
      bits = bits << digit_bits_ | values_[digit];
      if ((held += digit_bits_) >= 8) out.push_back(static_cast<uint8_t>(bits >> (held -= 8)));
    }
    // Only base64 objects to a last digit that is no part of any byte.
    if (alphabet_.size() == 64 && held == digit_bits_) return invalid();
    // The decoded bytes can be anything, so they go through `lossy_text` before they are returned
    // as a string.
    return lossy_text(String(out.text()));
  }

 private:
  // Cannot clash with a real digit, as their values end at 63.
  static constexpr uint8_t NOT_A_DIGIT = 0xFF;

  std::string_view alphabet_;
  int digit_bits_;
  size_t group_size_;  ///< the output is padded to a multiple of this
  std::array<uint8_t, 256> values_{};
};

constexpr Radix BASE64("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", 4);
constexpr Radix BASE32("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 8);

}  // namespace

EvalResult<String> apply_format(std::string_view name, const Value& input) {
  if (name == "text") return value_to_text(input);
  if (name == "json") return compact_json(input);
  if (name == "html") return format_html(input);
  if (name == "uri") return format_uri(input);
  if (name == "csv") return format_row(input, name, ',', CSV);
  if (name == "tsv") return format_row(input, name, '\t', TSV);
  if (name == "sh") return format_shell(input);
  if (name == "base64") return BASE64.encode(input);
  if (name == "base64d") return BASE64.decode(input);
  if (name == "base32") return BASE32.encode(input);
  if (name == "base32d") return BASE32.decode(input);
  return eval_error("{} is not a valid format", name);
}

}  // namespace zop
