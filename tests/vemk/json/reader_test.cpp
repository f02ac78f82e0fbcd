/*
 * Checks the JSON reader from whole texts down to single reads at an offset. Most tests read a
 * text and compare what to_json or value_text gives back, where a failed read shows as its error
 * message, so values and errors go through the same comparison. Later tests build annotated arrays
 * and read them twice: once with the reader's typed lists, which are then handed to the typed
 * decode, and once plainly with a tree decode. The plain road is the reference, and the typed road
 * must either give the same result or give way to it.
 */
#include "vemk/json/reader.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <random>

#include "support/json.h"
#include "support/value_text.h"
#include "vemk/jdata/jdata.h"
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
  // The element type is asked for only when the number is not a bignum, which is reported as "big"
  // together with its kept text.
  return fmt::format("{} {}", number->is_bignum() ? "big" : element_name(number->element_type()), to_json(number));
}

TEST(JsonReader, ReadsValues) {
  // One root comes back as itself, while several are gathered into an array, as in "[1,2] 3";
  // tokens need no space between them. Duplicate keys stay in their order. A surrogate without its
  // partner becomes one U+FFFD, even when another escape follows it, but raw bytes that are not
  // valid UTF-8 pass through unchanged.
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
  // Positions count bytes from 1, and a text that ends too early is reported one past its last
  // byte: {"a": followed by a space has 6 bytes and fails at byte 7. A byte order mark is skipped
  // only at the very start, so after a space it is an error at byte 2. A leading zero is reported
  // where the number starts, sign included.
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

// An input that is still arriving is read again when more of it has come, unless its error is one that no more bytes
// could mend: every cut of a valid text is either a value or such an error, and an error that the reader calls final
// is what the whole text gives too, however it goes on.
TEST(JsonReader, TellsATextCutShortFromAnInvalidOne) {
  const std::string_view texts[] = {
      R"({"a": [1, -2.5e+3, true, false, null, NaN, -Infinity, Infinity, nan1], "b\u00e9\ud83d\ude00": {"c": "\"\\"}})",
      R"([[], {}, "", 0, -0.0, 12E-1, -nan, "x\n\t"])",
  };
  for (const std::string_view text : texts) {
    JsonReader reader(FAITHFUL_JSON, true);
    // The uncut text has to read first; otherwise the cuts below could fail for a reason that has
    // nothing to do with the cut.
    ASSERT_TRUE(reader.read_at(text, 0)) << text;
    // Both texts end with the bracket that closes their root, so no shorter prefix holds a whole
    // value and each must be reported as cut short.
    for (size_t size = 0; size < text.size(); ++size) {
      const Result<JsonItem> item = reader.read_at(text.substr(0, size), 0);
      EXPECT_TRUE(!item && item.error().is_cut_short()) << "cut to " << size << ": " << text.substr(0, size);
    }
    for (size_t at = 0; at < text.size(); ++at) {
      for (const char byte : std::string_view("x\"\\\n\0]}:,-e0u ")) {
        std::string damaged(text);
        damaged[at] = byte;
        const Result<JsonItem> whole = reader.read_at(damaged, 0);
        // A readable text is given a wording that no error has, so a final error on a prefix of it
        // shows up as a mismatch.
        const std::string whole_text = whole ? "a value" : whole.error().text();
        for (size_t size = 0; size < damaged.size(); ++size) {
          const Result<JsonItem> part = reader.read_at(std::string_view(damaged).substr(0, size), 0);
          // Errors that more bytes could mend may differ from the outcome of the whole text; only
          // final ones must match it, byte position included.
          if (!part && !part.error().is_cut_short()) {
            EXPECT_EQ(part.error().text(), whole_text) << damaged << " cut to " << size;
          }
        }
      }
    }
  }
}

TEST(JsonReader, HoldsNumbersAsTheOptionsSay) {
  constexpr JsonReadOptions EXACT{.exact_integers = true};
  // EXACT takes int64, then uint64, then a bignum. The empty options round to double, so
  // 9007199254740993, which is 2^53 + 1, becomes 9007199254740992. DOCUMENT_JSON keeps a double
  // where that is exact, takes a 64-bit integer where it is not, and falls back to double beyond
  // 64 bits. FAITHFUL_JSON keeps a text such as 1.50 as a bignum, because the double would be
  // written as 1.5, but spellings such as 1E2 and 0.0000001 still become doubles.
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
  // The 1 stands at the 100,001st decimal, so the number is 10^(1000001 - 100001) = 10^900000.
  // Neither the long run of zeros nor the large exponent may be judged alone, since the first
  // suggests zero.
  EXPECT_EQ(describe_number("0." + std::string(100'000, '0') + "1e1000001", {}), "double Infinity");
}

TEST(JsonReader, DecimalsOfEveryLengthAreExactAndComeOutAsTheyWentIn) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 20'000; ++i) {
    // The shift by 0 to 63 bits spreads the lengths from 1 to 20 digits; unshifted random numbers
    // would nearly all be long. std::to_string adds no leading zero, so the whole part is valid
    // JSON.
    const auto digits = [&] { return std::to_string(random() >> random() % 64); };
    const std::string text = digits() + "." + digits();
    // With the empty options the number is a double and must equal what parse_double makes of the
    // same text; the next check reads it faithfully and must get the text itself back.
    ASSERT_EQ(read(text, {})->f64(), parse_double(text)) << text;
    ASSERT_EQ(to_json(read(text)), text);
  }
}

TEST(JsonReader, LimitsTheDepthButNotByTheStack) {
  const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The item inside counts as a level: the array is level 1 and the number at byte 2 is level 2.
  // Empty arrays have nothing inside, so 1024 of them just fit the default limit.
  EXPECT_EQ(to_json(read("[1]", {.max_depth = 1})), "json: the data are nested too deeply at byte 2");
  EXPECT_TRUE(read(nested(1024)));
  EXPECT_FALSE(read(nested(1025)));
  // With the limit lifted, reading and writing 200,000 levels must both succeed; a call per level
  // could exhaust the stack.
  EXPECT_EQ(to_json(read(nested(200'000), {.max_depth = UINT64_MAX})), nested(200'000));
}

TEST(JsonReader, PacksArraysOfDoubles) {
  // Empty dims stand for a value that was not packed, so a comparison with real dims fails cleanly
  // instead of asking a plain array for its ndarray.
  const auto dims = [](const Value& value) { return value.is_ndarray() ? value.ndarray().dims : Dims(); };
  const Value matrix = from_json("[[1.5,2,3],[4,5,6.5]]", {.pack_arrays = true});
  EXPECT_EQ(dims(matrix), (Dims{2, 3}));
  EXPECT_EQ(to_json(matrix), "[[1.5,2,3],[4,5,6.5]]");
  // Rows of unequal length cannot form a matrix, so the outer array stays plain while its rows are
  // packed one by one.
  const Value ragged = from_json("[[1],[2,3]]", {.pack_arrays = true});
  ASSERT_TRUE(ragged.is_array());
  EXPECT_EQ(dims(ragged.array()[1]), Dims{2});
  // Exact integers make the 2 in [1.5,2] an int64, so the list is not all doubles. An empty list
  // and lists that mix numbers with arrays stay plain as well.
  for (const std::string_view text : {"[]", "[1.5,2]", "[1.5,[1.5]]", "[[1.5],1.5]"}) {
    EXPECT_TRUE(from_json(text, {.pack_arrays = true, .exact_integers = true}).is_array()) << text;
  }
}

TEST(JsonReader, ReadsAtAnOffsetAndGoesOnAfterAFailure) {
  const std::string_view text = "x [1] \n123 [[2,x";
  JsonReader reader(FAITHFUL_JSON);
  // The failure leaves two arrays open, and the same reader must still read the next text
  // properly. The position counts from the start of the text, not from the offset 10: the x at
  // index 15 is byte 16.
  EXPECT_EQ(reader.read_at(text, 10).error().text(), "json: a value was expected at byte 16");
  // The value ends at index 5, but next is 7: the space and the line break after it are consumed
  // too, so the next read starts on a value.
  const JsonItem item = *reader.read_at(text, 1);
  EXPECT_EQ(std::tuple(to_json(item.value), item.next), std::tuple("[1]", 7));
  // The second argument ends the readable bytes and the third is where reading starts, so 9 and 7
  // leave just "12" of 123.
  EXPECT_EQ(to_json(json_read_value_at(as_bytes(text), 9, 7, {})->value), "12");
  // Bounds past the text are held to its 16 bytes, which puts the error at byte 17.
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

/// Reads `text` as the input feed does, with the lists of annotations read as typed arrays, and decodes it.
std::optional<Value> decode_with_typed_lists(std::string_view text) {
  JsonReader reader(FAITHFUL_JSON, true);
  Result<JsonItem> item = reader.read_at(text, 0);
  // No typed list means that the typed road was not taken, which is reported like a refused
  // decode, so that a test cannot pass on the plain road by mistake.
  if (!item || reader.typed_lists().empty()) return std::nullopt;
  return jdata_decode_typed_lists(std::move(item->value), reader.typed_lists());
}

// Gives the reference text for the typed road; a failed read passes its error on instead of being
// decoded.
std::string decode_plainly(std::string_view text) {
  const Result<Value> value = read(text);
  return value_text(value ? jdata_decode_tree(*value) : value, Detail::Everything);
}

// The type comes ahead of the data, which the reader needs in order to type the list. The count is
// not checked against the items, so a test may give a wrong one, and a nonempty `more` must end
// with its own comma.
std::string annotation(std::string_view type, size_t count, std::string_view items, std::string_view more = "") {
  return fmt::format(R"({{"_ArrayType_":"{}","_ArraySize_":[{}],{}"_ArrayData_":[{}]}})", type, count, more, items);
}

TEST(JsonReader, TypesTheListsOfAnnotationsAsTheirDecodeConvertsThem) {
  // Integers at and beyond the ranges of the element types, in each form that the reader holds them in; doubles
  // beyond the ranges of half and single and between their steps, and words; decimals that the reader keeps as text.
  const std::string integers =
      "0,127,-128,255,-129,32768,-32769,65536,2147483648,-2147483649,4294967296,9007199254740993,-9007199254740993,"
      "9223372036854775807,9223372036854775808,-9223372036854775808,18446744073709551615,true,false";
  const std::string doubles =
      "-0,0.5,-2.5,127.9,-128.9,1e2,1E+2,-1e-2,0.1,65519.99,65520,3.4028235677973366e38,1e400,-1e400,5e-324,NaN,"
      "-Infinity,nan";
  const std::string texts =
      "1.0,1.50,-0.0,0.00001,3.14159265358979323846,100000000000000000000,-9223372036854775809,1234567890123456789e1";
  for (const std::string_view type : {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "half",
                                      "single", "double", "logical", "bool", "byte", "float32"}) {
    // The counts must match the lists above, 19 and 18 items, since an annotation whose size
    // disagrees with its data is not decoded from typed lists.
    for (const auto& [items, count] : {std::pair{integers, 19}, {doubles, 18}, {integers + "," + doubles, 37}}) {
      const std::string text = annotation(type, count, items);
      const std::optional<Value> typed = decode_with_typed_lists(text);
      ASSERT_TRUE(typed) << text;
      EXPECT_EQ(value_text(*typed, Detail::Everything), decode_plainly(text)) << text;
    }
    // A 64-bit integer type may take such a text as an exact integer, which only the plain road knows.
    const std::string text = annotation(type, 8, texts);
    const std::optional<Value> typed = decode_with_typed_lists(text);
    EXPECT_EQ(typed.has_value(), type != "int64" && type != "uint64") << text;
    if (typed) {
      EXPECT_EQ(value_text(*typed, Detail::Everything), decode_plainly(text)) << text;
    }
  }
  // Integer types drop the fraction toward zero and clamp to their range: for int8, 300 gives 127,
  // -1e3 gives -128 and -0.9 gives 0. 9007199254740993 survives in 64-bit types, which it would
  // not through a double. In half, 65520 lies midway between the largest value 65504 and the next
  // step, so it rounds to infinity while 65519.99 does not. Logical takes anything but zero as 1,
  // so -0.5 and NaN count as true.
  const std::pair<std::string, std::string_view> cases[] = {
      {annotation("int8", 5, "300,-1e3,2.7,true,-0.9"), "int8[5](127,-128,2,1,0)"},
      {annotation("uint64", 4, "18446744073709551615,-5,1e20,9007199254740993"),
       "uint64[4](18446744073709551615,0,18446744073709551615,9007199254740993)"},
      {annotation("int64", 3, "9223372036854775808,9007199254740993,-2.5"),
       "int64[3](9223372036854775807,9007199254740993,-2)"},
      {annotation("single", 2, "0.1,1.50"), "single[2](0.10000000149011612,1.5)"},
      {annotation("half", 3, "65519.99,65520,1e-8"), "half[3](65504,inf,0)"},
      {annotation("logical", 4, "0,2,-0.5,NaN"), "logical[4](0,1,1,1)"},
      {annotation("byte", 2, "-1,256"), "byte[2](0,255)"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2,3],"_ArrayOrder_":"F","_ArrayData_":[1,2,3,4,5,6]})",
       "uint8[2,3]F(1,2,3,4,5,6)"},
  };
  for (const auto& [text, expected] : cases) {
    const std::optional<Value> typed = decode_with_typed_lists(text);
    ASSERT_TRUE(typed) << text;
    EXPECT_EQ(value_text(*typed), expected) << text;
  }
}

TEST(JsonReader, LeavesAllElseAsItIs) {
  // The rows with 0 have items that are not plain numbers, an element type that is not typed this
  // way, or no usable type ahead of the data; a first _ArrayType_ of 5 is not mended by a second
  // one. The rows from index 10 on are typed by the reader, and whether the decode accepts them is
  // checked after the loop by index, so a new row belongs at the end.
  const struct {
    std::string text;
    size_t typed;  ///< lists that become typed arrays
  } cases[] = {
      {annotation("int16", 3, "1,null,2"), 0},
      {annotation("int16", 2, R"(1,"_NaN_")"), 0},
      {annotation("int16", 2, "[1],2"), 0},
      {annotation("int64", 2, "1,1.0"), 0},
      {annotation("char", 2, "97,98"), 0},
      {annotation("float128", 1, "1"), 0},
      {annotation("int16", 0, ""), 0},
      {R"({"_ArrayData_":[1],"_ArrayType_":"int16"})", 0},
      {R"({"x_ArrayType_":"int16","_ArrayData_":[1]})", 0},
      {R"({"_ArrayType_":5,"_ArrayType_":"int16","_ArrayData_":[1]})", 0},
      {annotation("int16", 2, "1,2", R"("_ArrayShape_":"diag",)"), 1},
      {annotation("double", 2, "1,2", R"("_ArrayIsComplex_":true,)"), 1},
      {annotation("int16", 3, "1,2"), 1},
      {annotation("int16", 2, "1e9,-1e9"), 1},
      {R"({"_ArrayType_":"int16","_ArrayData_":[1],"_ArrayData_":[2]})", 2},
  };
  for (const auto& test : cases) {
    JsonReader reader(FAITHFUL_JSON, true);
    const Result<JsonItem> item = reader.read_at(test.text, 0);
    ASSERT_TRUE(item) << test.text;
    EXPECT_EQ(reader.typed_lists().size(), test.typed) << test.text;
    if (test.typed == 0) {
      // A list that was tried and given up must leave no trace, so the value has to match that of
      // a reader without typed lists.
      EXPECT_EQ(value_text(item->value, Detail::Everything), value_text(read(test.text), Detail::Everything))
          << test.text;
    }
  }
  // A decode that does not take each typed list whole, as the data of its annotation, gives way to the plain lists.
  for (const size_t i : {10, 11, 12, 14}) EXPECT_FALSE(decode_with_typed_lists(cases[i].text)) << cases[i].text;
  // Out of range is no reason to give way: 1e9 and -1e9 are clamped to int16.
  EXPECT_TRUE(decode_with_typed_lists(cases[13].text));
  // Nor does the list of an annotation that lies in another's member, which is never decoded.
  EXPECT_FALSE(
      decode_with_typed_lists(annotation("double", 1, "1", R"("_ArrayChunks_":)" + annotation("int8", 1, "5") + ",")));
}

TEST(JsonReader, ReadsTypedListsWithTheLinesAndErrorsOfPlainOnes) {
  const std::string_view texts[] = {
      "{\"_ArrayType_\":\"int8\",\"_ArrayData_\":[1,\n 2 ,\r\n\t3\n]\n}\n\n",
      "{\"_ArrayType_\":\"int8\",\"_ArrayData_\":[1,\n2,\nnull]}\n",
      "{\"_ArrayType_\":\"int8\",\"_ArrayData_\":[1,\n2,\n3x]}",
      "{\"_ArrayType_\":\"int8\",\"_ArrayData_\":[1,\n2,\n01]}",
      "{\"_ArrayType_\":\"int8\",\"_ArrayData_\":[1,\n2,]}",
      "{\"_ArrayType_\":\"int8\",\"_ArrayData_\":[1,\n2",
  };
  for (const std::string_view text : texts) {
    // Both readers get the same text, and only the flag differs. Line breaks seen before a typed
    // list is given up, as at the null in the second text, must not be counted twice or lost.
    JsonReader typed(FAITHFUL_JSON, true);
    JsonReader plain(FAITHFUL_JSON);
    const Result<JsonItem> a = typed.read_at(text, 0);
    const Result<JsonItem> b = plain.read_at(text, 0);
    ASSERT_EQ(a.has_value(), b.has_value()) << text;
    if (!a) {
      EXPECT_EQ(a.error().text(), b.error().text());
      continue;
    }
    EXPECT_EQ(std::tuple(a->next, a->newlines_before_end, a->newlines, a->may_hold_keywords),
              std::tuple(b->next, b->newlines_before_end, b->newlines, b->may_hold_keywords))
        << text;
    // Only the first text yields a typed list; the second also reads, but its null sends the list
    // back to the plain road.
    EXPECT_EQ(typed.typed_lists().size(), text == texts[0] ? 1 : 0) << text;
  }
  // Items deeper than the limit allows are left to the plain read, which refuses them.
  const auto outcome = [](const Result<JsonItem>& item) { return item ? "read" : item.error().text(); };
  // The object is level 1, the list level 2 and its number level 3, so a limit of 2 must refuse
  // the number at byte 38 on both roads.
  const JsonReadOptions shallow{.max_depth = 2};
  const std::string_view text = R"({"_ArrayType_":"int8","_ArrayData_":[1]})";
  EXPECT_EQ(outcome(JsonReader(shallow, true).read_at(text, 0)), "json: the data are nested too deeply at byte 38");
  EXPECT_EQ(outcome(JsonReader(shallow).read_at(text, 0)), "json: the data are nested too deeply at byte 38");
}

}  // namespace
}  // namespace zop
