// The natives that convert values to and from text, and that inspect and cut strings.

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ascii.h"
#include "platform/decimal.h"
#include "platform/utf8.h"
#include "zop-core/builtins/table.h"
#include "zop-core/fmt/formats.h"
#include "zop-core/fmt/parse_json.h"
#include "zop-core/fmt/printer.h"
#include "zop-core/syntax/number_literal.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

bool both_strings(const Value& a, const Value& b) { return a.is_string() && b.is_string(); }

// Shared by explode and both case conversions, so a number given to ascii_upcase gets this message
// too.
std::unexpected<EvalError> cannot_explode() { return eval_error("explode input must be a string"); }

EvalResult<Value> utf8bytelength(Value input) {
  // The count is of the bytes as stored, not of characters: "é" in UTF-8 gives 2.
  if (!input.is_string()) return value_error(input, "only strings have UTF-8 byte length");
  return count_value(input.text().size());
}

EvalResult<Value> tojson(Value input) { return compact_json(input); }

// A string comes back as it is, where tojson would put it in quotes; other values get the same
// compact JSON from both.
EvalResult<Value> tostring(Value input) { return input.is_string() ? std::move(input) : compact_json(input); }

EvalResult<Value> fromjson(Value input) {
  if (!input.is_string()) return value_error(input, "only strings can be parsed");
  const String text = lossy_text(input.string());
  std::expected<Value, std::string> value = parse_json_text(text);
  // The message quotes the text that went to the parser, so `text` has to outlive the parse.
  if (!value) return eval_error("{} (while parsing '{}')", value.error(), text.view());
  return std::move(*value);
}

EvalResult<Value> tonumber(Value input) {
  // Numbers go back untouched, so one that is kept as text loses no digits here.
  if (is_numeric(input)) return input;
  if (!input.is_string()) return value_error(input, "cannot be parsed as a number");
  const std::string_view text = trim_white_space(input.text());
  // These two spellings need a test of their own, since the character check on the next line
  // refuses letters other than e and E.
  if (text == "nan" || text == "NaN") return Value::from_f64(NAN);
  // The character check comes first and turns away spellings such as "0x10" or "inf", whatever
  // parse_double makes of them. parse_double serves just as a test of the form; the value comes
  // from parse_number_literal.
  if (text.find_first_not_of("0123456789+-.eE") == text.npos && parse_double(text)) return parse_number_literal(text);
  return eval_error("Cannot parse '{}' as JSON", lossy_text(input.string()).view());
}

EvalResult<Value> format(Value input, const Value& name) {
  // The error is about the format argument, not about the input.
  if (!name.is_string()) return value_error(name, "is not a valid format");
  return TRY(apply_format(lossy_text(name.string()), input));
}

// CONVERT is applied to one byte at a time and in place, so the text keeps its length in bytes.
template <char (*CONVERT)(char)>
EvalResult<Value> convert_case(Value input) {
  if (!input.is_string()) return cannot_explode();
  std::string text(input.text());
  std::ranges::transform(text, text.begin(), CONVERT);
  return String(text);
}

EvalResult<Value> explode(Value input) {
  if (!input.is_string()) return cannot_explode();
  Array codes;
  codes.reserve_extra(character_count(input.string()));
  // Each round decodes the character at the front and drops its bytes, until nothing is left. "aé"
  // gives 97 after one byte and 233 after two more.
  for (std::string_view rest = input.text(); !rest.empty();) {
    const Utf8Char next = decode_utf8(rest);
    codes.push_back(count_value(next.code));
    rest.remove_prefix(next.length);
  }
  return codes;
}

EvalResult<Value> implode(Value input) {
  if (!is_list(input)) return eval_error("implode input must be an array");
  ByteBuffer text;
  for (size_t i = 0; i < list_length(input); ++i) {
    const Value item = list_item(input, i);
    // An item that is no number is turned into NaN, so that the one test below refuses both it and
    // a NaN among the numbers.
    const double code = is_numeric(item) ? number_as_f64(item) : NAN;
    if (std::isnan(code)) return value_error(item, "can't be imploded, unicode codepoint needs to be numeric");
    // The range is checked before the cast, because casting a double that char32_t cannot hold is
    // undefined behaviour. The cast drops a fraction, so 65.9 gives "A". A number that is no
    // scalar value, such as -1 or the surrogate 55296, becomes the replacement character and is no
    // error.
    const bool valid = code >= 0 && code <= MAX_CODE_POINT && is_scalar_value(static_cast<char32_t>(code));
    append_utf8(text, valid ? static_cast<char32_t>(code) : REPLACEMENT_CHARACTER);
  }
  return String(text.text());
}

// Where either value is no string or the prefix does not match, the input passes through without
// an error. The prefix is cut once: "foofoo" without "foo" is "foo".
EvalResult<Value> ltrimstr(Value input, const Value& prefix) {
  if (!both_strings(input, prefix) || !input.text().starts_with(prefix.text())) return input;
  return String(input.text().substr(prefix.text().size()));
}

EvalResult<Value> rtrimstr(Value input, const Value& suffix) {
  // The match makes sure that the suffix is no longer than the input, so the subtraction below
  // cannot wrap around. For "test.json" and ".json" it keeps 9 - 5 = 4 bytes.
  if (!both_strings(input, suffix) || !input.text().ends_with(suffix.text())) return input;
  return String(input.text().substr(0, input.text().size() - suffix.text().size()));
}

EvalResult<Value> startswith(Value input, const Value& prefix) {
  // Unlike ltrimstr, this refuses values that are not strings. An empty prefix matches any string.
  if (!both_strings(input, prefix)) return eval_error("startswith() requires string inputs");
  return Value::from_bool(input.text().starts_with(prefix.text()));
}

EvalResult<Value> endswith(Value input, const Value& suffix) {
  if (!both_strings(input, suffix)) return eval_error("endswith() requires string inputs");
  return Value::from_bool(input.text().ends_with(suffix.text()));
}

// One body serves the three trimming natives, which differ in the function that cuts the view.
template <std::string_view (*TRIM)(std::string_view)>
EvalResult<Value> trim(Value input) {
  if (!input.is_string()) return value_error(input, "cannot be trimmed");
  // The text that lossy_text makes lasts until the end of the full expression, so the view that
  // TRIM returns is still good while the result is built from it.
  return String(TRIM(lossy_text(input.string())));
}

EvalResult<Value> split(Value input, const Value& separator) {
  if (!both_strings(input, separator)) return eval_error("split input and separator must be strings");
  return split_string(input.string(), separator.text());
}

/// The offsets count bytes, not characters, and the occurrences may overlap.
EvalResult<Value> strindices(Value input, const Value& part) {
  if (!both_strings(input, part)) return eval_error("_strindices requires strings");
  const String text = lossy_text(input.string());
  const String needle = lossy_text(part.string());
  Array offsets;
  // An empty part gives an empty list without a search.
  if (needle.empty()) return offsets;
  // The search goes on one byte after the last match began, not after its end: "aa" in "aaa" is
  // found at 0 and at 1.
  for (size_t at = find_bytes(text, needle); at != std::string_view::npos; at = find_bytes(text, needle, at + 1)) {
    offsets.push_back(count_value(at));
  }
  return offsets;
}

}  // namespace

NativeTable string_natives() {
  // The table is static because lookup_builtin hands out pointers to its entries. The underscore
  // of `_strindices` keeps that name out of what `builtins` lists.
  static constexpr Native TABLE[] = {
      {"utf8bytelength", utf8bytelength},
      {"tostring", tostring},
      {"tojson", tojson},
      {"fromjson", fromjson},
      {"tonumber", tonumber},
      {"format", format},
      {"ascii_downcase", convert_case<to_lower>},
      {"ascii_upcase", convert_case<to_upper>},
      {"explode", explode},
      {"implode", implode},
      {"ltrimstr", ltrimstr},
      {"rtrimstr", rtrimstr},
      {"startswith", startswith},
      {"endswith", endswith},
      {"trim", trim<trim_white_space>},
      {"ltrim", trim<trim_leading_white_space>},
      {"rtrim", trim<trim_trailing_white_space>},
      {"split", split},
      {"_strindices", strindices},
  };
  return TABLE;
}

}  // namespace zop
