/*
 * Checks the JSON writer's text for values, strings and recorded ranges. Values are built from
 * JSON or from raw element bytes, written with chosen options, and compared as whole strings;
 * kinds without a JSON form must give an error that names the remedy. String tests cover the three
 * escaping modes and the search for bytes to escape. The last test checks that the recorded
 * offsets and lengths agree with the text written.
 */
#include "vemk/json/writer.h"

#include <gtest/gtest.h>

#include "support/json.h"
#include "vemk/json/escape.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

// The bytes are the elements in memory order and must fill the dims exactly, doubled for complex
// layouts, because the result of the checked constructor is dereferenced without a test.
Value typed(ElementType type, Dims dims, std::string_view bytes, NdLayout layout = {}) {
  return value_from_ndarray(*ndarray_new_checked(type, std::move(dims), ByteBuffer(as_bytes(bytes)), layout));
}

std::string quoted(std::string_view text, JsonEscaping escaping) {
  ByteBuffer out;
  append_json_string(out, text, escaping);
  return std::string(out.text());
}

TEST(JsonWriter, WritesEachKind) {
  const Value floats = from_json("[1,-0,0.126,1e20,NaN,-Infinity]");
  // Column-major bytes 1, 2, 3, -1 in a 2 by 2 array come out as rows [1,3] and [2,-1], and
  // indentation keeps each innermost row on one line. A single prints its own shortest digits, but
  // 1e300, which no single can hold, keeps those of the double. A bignum whose text is not a
  // number is written as a quoted string, so the output stays valid JSON.
  const struct {
    Value value;
    JsonWriteOptions options;
    std::string_view expected;
  } cases[] = {
      {from_json(R"({"a":[1,2],"b":{}})"),
       {.indent = "  ", .trailing_newline = true},
       "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}\n"},
      {floats, {}, "[1,-0,0.126,1e+20,null,null]"},
      {floats, {.decimal_point = true, .nonfinite = NonFinite::Words}, "[1.0,-0.0,0.126,1e+20,NaN,-Infinity]"},
      {floats, {.precision = 2, .nonfinite = NonFinite::JdataStrings}, R"([1,-0,0.13,1e+20,"_NaN_","-_Inf_"])"},
      {Value::from_f64(0.1f, ElementType::Single), {}, "0.1"},
      {Value::from_f64(1e300, ElementType::Single), {}, "1e+300"},
      {Value::from_f64(-2.9, ElementType::Int8), {}, "-2"},
      {Array{bignum_from_str("1.0"), bignum_from_str("1,\"a\"")}, {}, R"([1.0,"1,\"a\""])"},
      {string_from_str("/"), {.escape_slash = true}, R"("\/")"},
      {typed(ElementType::Int8, {2, 2}, "\1\2\3\xFF", {.column_major = true}),
       {.indent = "\t"},
       "[\n\t[1,3],\n\t[2,-1]\n]"},
      {typed(ElementType::Double, {2, 0}, ""), {}, "[[],[]]"},
      {typed(ElementType::Half, {1}, "\x66\x2E"), {}, "[0.099975586]"},
      {typed(ElementType::Logical, {2}, {"\0\2", 2}), {}, "[false,true]"},
      {typed(ElementType::Char, {3}, "a\"b"), {}, R"("a\"b")"},
      {typed(ElementType::Char, {1, 2}, "ab"), {}, R"([["a","b"]])"},
      {typed(ElementType::Int8, {1}, "ab", {.complex = true}),
       {},
       "json: complex arrays have no JSON form; encode them as JData first"},
      {Array{extension_new(1, {})}, {}, "json: extension values have no JSON form; encode them as JData first"},
  };
  for (const auto& [value, options, expected] : cases) EXPECT_EQ(to_json(value, options), expected);
  EXPECT_EQ(json_to_string(string_from_str("\xFF")), "\"\uFFFD\"");
}

TEST(JsonWriter, EscapesAsAsked) {
  const std::string_view text = "\x1F/\x7Fé\U0001F600\xFF";
  // Minimal escapes only what JSON demands and lets the invalid byte through; the other two modes
  // replace it with U+FFFD, and Ascii splits the emoji into a surrogate pair.
  EXPECT_EQ(quoted(text, JsonEscaping::Minimal), "\"\\u001f/\x7Fé\U0001F600\xFF\"");
  EXPECT_EQ(quoted(text, JsonEscaping::Text), "\"\\u001f/\\u007fé\U0001F600\uFFFD\"");
  EXPECT_EQ(quoted(text, JsonEscaping::Ascii), R"("\u001f/\u007f\u00e9\ud83d\ude00\ufffd")");
}

TEST(JsonWriter, FindsAnEscapeAtEveryPositionOfEveryLength) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (size_t size = 0; size <= letters.size(); ++size) {
    const std::string plain = letters.substr(0, size);
    EXPECT_EQ(json_quote(plain), '"' + plain + '"');
    // Running i up to size also puts the newline after the last letter, so lengths 0 to 52 cover
    // the start, the middle and the tail of the scan.
    for (size_t i = 0; i <= size; ++i) {
      ASSERT_EQ(json_quote(std::string(plain).insert(i, "\n")), '"' + std::string(plain).insert(i, "\\n") + '"');
    }
  }
}

TEST(JsonWriter, RecordsRanges) {
  using Ranges = std::vector<PathRange>;
  // Children come before their parent. Offsets count from 1 and string lengths include the quotes,
  // so "xy" has length 4; the last two numbers count line breaks before and after. The value of b.
  // has one after it, while a comma follows $.a first.
  EXPECT_EQ(json_to_text_with_ranges(from_json(R"({"a":"xy","b.":1})"), {.indent = "  "})->ranges,
            (Ranges{{"$.a", 10, 4, 1, 0}, {"$['b.']", 24, 1, 1, 1}, {"$", 1, 26, 0, 0}}));
  // The 4094 letters and two quotes make 4096 bytes and get a range; the two nulls get none.
  const Value payload = string_from_str(std::string(4094, 'x'));
  const Value annotated = Array{Value(), ObjectMap{{"_ArrayData_", Value()}, {"_ArrayZipData_", payload}}};
  EXPECT_EQ(json_to_text_with_ranges(annotated)->ranges,
            (Ranges{{"$[1]._ArrayZipData_", 44, 4096}, {"$[1]", 7, 4134}, {"$", 1, 4141}}));
}

}  // namespace
}  // namespace zop
