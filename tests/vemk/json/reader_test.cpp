#include "vemk/json/reader.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <random>

#include "support/json.h"
#include "vemk/json/number_text.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

using Case = std::pair<std::string_view, std::string_view>;

/// Reads from an allocation of just the text's size, so that the sanitizers see any look past its end.
Result<Value> read(std::string_view text, const JsonReadOptions& options = FAITHFUL_JSON) {
  return json_read_all(std::vector<uint8_t>(text.begin(), text.end()), options);
}

/// The number with the form that it is held in.
std::string describe_number(std::string_view text, const JsonReadOptions& options) {
  const Result<Value> number = read(text, options);
  if (!number) return number.error().text();
  return fmt::format("{} {}", number->is_bignum() ? "big" : element_name(number->element_type()), to_json(number));
}

TEST(JsonReader, ReadsValues) {
  for (const auto& [text, expected] : std::initializer_list<Case>{
           {" { \"a\" : [ 1 , { } , [ ] ] ,\r\n\t\"\" : null } ", R"({"a":[1,{},[]],"":null})"},
           {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
           {"\xEF\xBB\xBF[1,2] 3", "[[1,2],3]"},
           {"truefalse1-2", "[true,false,1,-2]"},
           {"nan12 -NaN -Infinity Infinity", "[NaN,NaN,-Infinity,Infinity]"},
           {R"("\"\\\/\b\f\n\r\t\u0000\u00E9")", R"("\"\\/\b\f\n\r\t\u0000é")"},
           {R"({"a\n":"b\n"})", R"({"a\n":"b\n"})"},
           {R"("\ud83d\ude00")", "\"\U0001F600\""},
           {R"("\ude00\ud83dx\ud83d\u0041\ud83d")", "\"\uFFFD\uFFFDx\uFFFDA\uFFFD\""},
           {"\"\xC3\x28\"", "\"\xC3\x28\""},
       }) {
    EXPECT_EQ(to_json(read(text)), expected) << text;
  }
}

TEST(JsonReader, SaysWhatIsWrongAndWhere) {
  for (const auto& [text, expected] : std::initializer_list<Case>{
           {"\xEF\xBB\xBF \n", "no data"},
           {" \xEF\xBB\xBF", "a value was expected at byte 2"},
           {"1\f2", "a value was expected at byte 2"},
           {"[1,]", "a value was expected at byte 4"},
           {"{\"a\": ", "a value was expected at byte 7"},
           {"tru", "a value was expected at byte 1"},
           {"+1", "a value was expected at byte 1"},
           {"[-x]", "a number was expected at byte 2"},
           {"-", "a number was expected at byte 1"},
           {"-01", "a number with a leading zero at byte 1"},
           {"1.e5", "a digit was expected after '.' at byte 3"},
           {"1e", "a digit was expected in the exponent at byte 3"},
           {"1e+", "a digit was expected in the exponent at byte 4"},
           {"[1 2]", "',' or ']' was expected at byte 4"},
           {"{\"a\":1, }", "a member name was expected at byte 9"},
           {"{\"a\" 1}", "':' was expected at byte 6"},
           {"{\"a\":1", "',' or '}' was expected at byte 7"},
           {"\"sixteen plain bytes and\ta tab\"", "a control character inside a string at byte 25"},
           {R"("\u12g4")", "a \\u escape needs four hexadecimal digits at byte 4"},
           {R"("\ud83d\ude0)", "a \\u escape needs four hexadecimal digits at byte 10"},
           {"\"a\\", "the text ends right after an escape character at byte 3"},
           {"\"a\\n", "the text ends inside a string at byte 5"},
           {"\"\\\xE9\"", "an unknown escape \\é at byte 2"},
       }) {
    EXPECT_EQ(to_json(read(text)), fmt::format("json: {}", expected)) << text;
  }
}

TEST(JsonReader, HoldsNumbersAsTheOptionsSay) {
  constexpr JsonReadOptions EXACT{.exact_integers = true};
  const struct {
    JsonReadOptions options;
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {EXACT, "-0", "int64 0"},
      {EXACT, "9223372036854775807", "int64 9223372036854775807"},
      {EXACT, "9223372036854775808", "uint64 9223372036854775808"},
      {EXACT, "18446744073709551616", "big 18446744073709551616"},
      {EXACT, "-9223372036854775808", "int64 -9223372036854775808"},
      {EXACT, "-9223372036854775809", "big -9223372036854775809"},
      {{}, "9007199254740993", "double 9007199254740992"},
      {{}, "NaN", "json: a value was expected at byte 1"},
      {{.nan_lowercase = true}, "-Infinity", "json: a number was expected at byte 1"},
      {DOCUMENT_JSON, "nan", "json: a value was expected at byte 1"},
      {DOCUMENT_JSON, "NaN", "double NaN"},
      {DOCUMENT_JSON, "9007199254740992", "double 9007199254740992"},
      {DOCUMENT_JSON, "9007199254740993", "uint64 9007199254740993"},
      {DOCUMENT_JSON, "-9007199254740993", "int64 -9007199254740993"},
      {DOCUMENT_JSON, "18446744073709551615", "uint64 18446744073709551615"},
      {DOCUMENT_JSON, "100000000000000000000", "double 1e+20"},
      {DOCUMENT_JSON, "1.50", "double 1.5"},
      {FAITHFUL_JSON, "100000000000000000000", "big 100000000000000000000"},
      {FAITHFUL_JSON, "-0", "double -0"},
      {FAITHFUL_JSON, "-0.0", "big -0.0"},
      {FAITHFUL_JSON, "1.50", "big 1.50"},
      {FAITHFUL_JSON, "-2.5", "double -2.5"},
      {FAITHFUL_JSON, "0.0001", "double 0.0001"},
      {FAITHFUL_JSON, "-0.00001", "big -0.00001"},
      {FAITHFUL_JSON, "1e-5", "big 0.00001"},
      {FAITHFUL_JSON, "0.0000001", "double 1e-07"},
      {FAITHFUL_JSON, "1E2", "double 100"},
      {FAITHFUL_JSON, "0.30000000000000004", "double 0.30000000000000004"},
      {FAITHFUL_JSON, "0.30000000000000005", "big 0.30000000000000005"},
      {FAITHFUL_JSON, "1e400", "double Infinity"},
      {FAITHFUL_JSON, "-1e-400", "double -0"},
  };
  for (const auto& [options, text, expected] : cases) EXPECT_EQ(describe_number(text, options), expected) << text;
  EXPECT_EQ(describe_number("0." + std::string(100'000, '0') + "1e1000001", {}), "double Infinity");
}

TEST(JsonReader, DecimalsOfEveryLengthAreExactAndComeOutAsTheyWentIn) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 20'000; ++i) {
    const auto digits = [&] { return std::to_string(random() >> random() % 64); };
    const std::string text = digits() + "." + digits();
    ASSERT_EQ(read(text, {})->f64(), parse_double(text)) << text;
    ASSERT_EQ(to_json(read(text)), text);
  }
}

TEST(JsonReader, LimitsTheDepthButNotByTheStack) {
  const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(to_json(read("[1]", {.max_depth = 1})), "json: the data are nested too deeply at byte 2");
  EXPECT_TRUE(read(nested(1024)));
  EXPECT_FALSE(read(nested(1025)));
  EXPECT_EQ(to_json(read(nested(200'000), {.max_depth = UINT64_MAX})), nested(200'000));
}

TEST(JsonReader, PacksArraysOfDoubles) {
  const auto dims = [](const Value& value) { return value.is_ndarray() ? value.ndarray().dims : Dims(); };
  const Value matrix = from_json("[[1.5,2,3],[4,5,6.5]]", {.pack_arrays = true});
  EXPECT_EQ(dims(matrix), (Dims{2, 3}));
  EXPECT_EQ(to_json(matrix), "[[1.5,2,3],[4,5,6.5]]");
  const Value ragged = from_json("[[1],[2,3]]", {.pack_arrays = true});
  ASSERT_TRUE(ragged.is_array());
  EXPECT_EQ(dims(ragged.array()[1]), Dims{2});
  for (const std::string_view text : {"[]", "[1.5,2]", "[1.5,[1.5]]", "[[1.5],1.5]"}) {
    EXPECT_TRUE(from_json(text, {.pack_arrays = true, .exact_integers = true}).is_array()) << text;
  }
}

TEST(JsonReader, ReadsAtAnOffsetAndGoesOnAfterAFailure) {
  const std::string_view text = "x [1] \n123 [[2,x";
  JsonReader reader(FAITHFUL_JSON);
  EXPECT_EQ(reader.read_at(text, 10).error().text(), "json: a value was expected at byte 16");
  const JsonItem item = *reader.read_at(text, 1);
  EXPECT_EQ(std::tuple(to_json(item.value), item.next), std::tuple("[1]", 7));
  EXPECT_EQ(to_json(json_read_value_at(as_bytes(text), 9, 7, {})->value), "12");
  EXPECT_EQ(json_read_value_at(as_bytes(text), 99, 99, {}).error().text(), "json: a value was expected at byte 17");
}

TEST(JsonReader, CountsLinesAndNoticesKeywords) {
  JsonReader reader(FAITHFUL_JSON);
  for (const auto& [text, before_end, newlines, keywords] : {std::tuple("\n[\n  \"_NaN_\"\r\n]\n \n1\n", 3, 5, true),
                                                             {R"({"_a_b":"\n"})", 0, 0, false},
                                                             {R"({"_ArrayType\u005f":1})", 0, 0, true}}) {
    const JsonItem item = *reader.read_at(text, 0);
    EXPECT_EQ(std::tuple(item.newlines_before_end, item.newlines, item.may_hold_keywords),
              std::tuple(before_end, newlines, keywords));
  }
}

}  // namespace
}  // namespace zop
