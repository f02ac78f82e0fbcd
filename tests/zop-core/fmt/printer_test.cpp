/*
 * Prints values as JSON and compares the text with what a layout, colour scheme or key order must
 * give. Without options value_to_json prints compactly; with options it follows them. Where output
 * leaves in pieces, print_value hands its buffer to a callback, which empties it and says whether
 * to go on; what is left in the buffer at the end belongs to the output too. The last tests look
 * at the text cut short for error messages and quoted for the shell, CSV and TSV.
 */
#include "zop-core/fmt/printer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <random>

#include "platform/decimal.h"
#include "platform/utf8.h"
#include "support/typed_arrays.h"
#include "zop-core/fmt/formats.h"
#include "zop-core/val/describe.h"

namespace zop {
namespace {

using enum ElementType;

Value number(double value) { return Value::from_f64(value); }

TEST(Printer, Numbers) {
  // JSON has no NaN or infinity, so NaN prints as null and an infinity as the largest finite
  // double. Size alone does not choose the form: 1e16 becomes 1e+16, while 1.2e16 is written out
  // in 17 digits.
  const std::pair<double, std::string_view> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {NAN, "null"},
      {-NAN, "null"},
      {-INFINITY, "-1.7976931348623157e+308"},
      {0.00001, "1e-05"},
      {0.0001, "0.0001"},
      {-1.5e-7, "-1.5e-07"},
      {5e-324, "5e-324"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000"},
      {1e16, "1e+16"},
      {1.2e16, "12000000000000000"},
      {123456789012345678.0, "123456789012345680"},
      {1.2345678901234567e31, "12345678901234567000000000000000"},
      {1.5e300, "1.5e+300"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value_to_json(number(value)), text);
  // Both integers lie beyond 2^53, so a detour through a double would change their last digits.
  EXPECT_EQ(value_to_json(Array{Value::from_u64(UINT64_MAX), Value::from_i64(INT64_MIN)}),
            "[18446744073709551615,-9223372036854775808]");
}

TEST(Printer, DoublesReadBackAndAreShortest) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 50'000; ++i) {
    // The shift by 0 to 63 bits varies the size of the integer, and the division by a power of ten
    // up to 10^19 moves its decimal point.
    const double value = static_cast<double>(random() >> (random() % 64)) / std::pow(10.0, random() % 20);
    std::string text = value_to_json(number(value));
    ASSERT_EQ(parse_double(text), value);
    // Leaves just the significant digits, so that two layouts of one number compare equal: 1e+16
    // and 10000000000000000 both come down to 1, and 0.00015 to 15.
    const auto digits_of = [](std::string digits) {
      digits = digits.substr(0, digits.find('e'));
      std::erase(digits, '.');
      return digits.erase(digits.find_last_not_of('0') + 1).erase(0, digits.find_first_not_of('0'));
    };
    // Reading back proves the digits sufficient; matching fmt, whose default form is the shortest
    // that reads back, proves that none is superfluous.
    ASSERT_EQ(digits_of(text), digits_of(fmt::format("{}", value)));
  }
}

TEST(Printer, EscapesAtEveryOffset) {
  // A character above U+FFFF needs a surrogate pair in ASCII output. In the last row the stray FF
  // and the cut-off sequence E2 82 give one replacement character apiece, so three bytes become
  // two characters.
  const struct {
    std::string_view text, plain, ascii;
  } cases[] = {
      {"\"", "\\\"", "\\\""},
      {"\\/", "\\\\/", "\\\\/"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r", "\\b\\t\\n\\f\\r"},
      {"\v\x1F\x7F", "\\u000b\\u001f\\u007f", "\\u000b\\u001f\\u007f"},
      {"é", "é", "\\u00e9"},
      {"😀", "😀", "\\ud83d\\ude00"},
      {"\xFF\xE2\x82", "\uFFFD\uFFFD", "\\ufffd\\ufffd"},
  };
  for (const auto& [text, plain, ascii] : cases) {
    // The counts lie around 4, 8, 16 and 4096, which puts the escape on either side of those
    // offsets. With nothing after it, the cut-off sequence ends the string; otherwise a z follows
    // and must survive.
    for (const size_t before : {0, 1, 3, 4, 7, 8, 15, 16, 17, 31, 4093, 4094, 4095, 4096}) {
      for (const size_t after : {0, 2, 9, 20}) {
        const auto padded = [&](std::string_view middle) {
          return std::string(before, 'a').append(middle).append(after, 'z');
        };
        EXPECT_EQ(value_to_json(String(padded(text))), '"' + padded(plain) + '"');
        EXPECT_EQ(value_to_json(String(padded(text)), {.ascii = true}), '"' + padded(ascii) + '"');
      }
    }
  }
}

TEST(Printer, Layouts) {
  const Value value = ObjectMap{{"b", Array{number(1), Value()}}, {"ab", ObjectMap()}, {"a", Array()}};
  EXPECT_EQ(value_to_json(value), R"({"b":[1,null],"ab":{},"a":[]})");
  // Empty braces are not the same as no options: they ask for the default layout, which indents by
  // two spaces. Empty containers stay closed on one line.
  EXPECT_EQ(value_to_json(value, {}), "{\n  \"b\": [\n    1,\n    null\n  ],\n  \"ab\": {},\n  \"a\": []\n}");
  EXPECT_EQ(value_to_json(value, {.tab = true, .sort_keys = true}),
            "{\n\t\"a\": [],\n\t\"ab\": {},\n\t\"b\": [\n\t\t1,\n\t\tnull\n\t]\n}");
  EXPECT_EQ(value_to_json(Array{Value()}, {.indent = 70}), "[\n" + std::string(70, ' ') + "null\n]");
}

// The printed forms of keys are remembered from one output to the next: the same key must still follow each layout,
// and a form must never be taken for another key's.
TEST(Printer, KeysFollowEachLayoutFromOutputToOutput) {
  const String long_key(std::string(40, 'k'));
  const Value value = ObjectMap{{"é\"", Value()}, {std::string_view(long_key), Value()}};
  const std::string long_text(long_key.view());
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(value_to_json(value), R"({"é\"":null,")" + long_text + R"(":null})");
    EXPECT_EQ(value_to_json(value, {.indent = 1}), "{\n \"é\\\"\": null,\n \"" + long_text + "\": null\n}");
    EXPECT_EQ(value_to_json(value, {.indent = 0, .ascii = true}), R"({"\u00e9\"":null,")" + long_text + R"(":null})");
  }
  std::string many_keys = "{";
  ObjectMap many;
  for (int i = 0; i < 1000; ++i) {
    object_push_entry(many, String(std::to_string(i)), Value());
    many_keys += (i ? ",\"" : "\"") + std::to_string(i) + "\":null";
  }
  EXPECT_EQ(value_to_json(Value(many)), many_keys + "}");
}

TEST(Printer, Colors) {
  PrintOptions options{.indent = 0, .color = true};
  const auto print = [&](const Value& value) {
    std::string text = value_to_json(value, options);
    // A caret stands in for the escape byte, which keeps the expected strings readable.
    std::ranges::replace(text, '\x1B', '^');
    return text;
  };
  EXPECT_EQ(print(Array{number(1)}), "^[1;39m[^[0m^[0;39m1^[0m^[1;39m^[1;39m]^[0m");
  // Both specs must be refused. The null printed next still has the default 1;30, so a refused
  // spec leaves nothing behind, not even its well-formed first field.
  EXPECT_FALSE(parse_color_spec(options, "1;31::::::::") || parse_color_spec(options, "4;31:x"));
  EXPECT_EQ(print(Value()), "^[1;30mnull^[0m");
  // The empty first field counts as a colour of its own: null then prints with a bare ^[m, while
  // arrays take 5, objects 6 and keys 7.
  EXPECT_TRUE(parse_color_spec(options, ":1:2:3:4:5:6:7"));
  EXPECT_EQ(print(ObjectMap{{"a", Value()}, {"b", Array()}}),
            R"(^[6m{^[0m^[7m"a"^[0m^[6m:^[0m^[mnull^[0m^[6m,^[0m^[7m"b"^[0m^[6m:^[0m^[5m[]^[0m^[6m^[6m}^[0m)");
}

TEST(Printer, ValuesThatJsonLacks) {
  // Column-major data runs down the columns: in a 2 by 3 array the element at row 0, column 1 is
  // item 2 of the data. An extension type of -1 prints as an unsigned 64-bit number. A bignum
  // keeps its text as written if that is a number, and becomes a quoted string if not.
  const std::pair<Value, std::string_view> cases[] = {
      {typed_array<int8_t>(Int8, {2, 3}, {1, 4, 2, 5, 3, -6}, {.column_major = true}), "[[1,2,3],[4,5,-6]]"},
      {typed_array<float>(Single, {1}, {0.1f, -2}, {.complex = true}), R"([{"re":0.10000000149011612,"im":-2}])"},
      {typed_array<uint8_t>(Logical, {3}, {0, 1, 2}), "[false,true,true]"},
      {typed_array<char>(Char, {2}, {'a', '"'}), R"(["a","\""])"},
      {typed_array<char>(Int8, {2, 0}, {}), "[[],[]]"},
      {typed_array<char>(Int8, {}, {1}), "[]"},
      {extension_new(-1, ByteBuffer(as_bytes("\1\xFF"))), R"({"_ExtType_":18446744073709551615,"_ExtData_":[1,255]})"},
      {bignum_from_str("-1.5E400"), "-1.5E400"},
      {Array{bignum_from_str("1.2.3"), bignum_from_str("--"), bignum_from_str("")}, R"(["1.2.3","--",""])"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(value_to_json(value), text);
  // The objects that stand for complex elements and extension values sort their keys as others do.
  const PrintOptions sorted{.indent = 0, .sort_keys = true};
  EXPECT_EQ(value_to_json(typed_array<float>(Single, {1}, {0.5f, -2}, {.complex = true}), sorted),
            R"([{"im":-2,"re":0.5}])");
  EXPECT_EQ(value_to_json(extension_new(3, ByteBuffer(as_bytes("\1"))), sorted), R"({"_ExtData_":[1],"_ExtType_":3})");
}

// Room to sort keys is made when the first piece goes out, while objects that hold the rest are still open; the keys
// are added in reverse, and the outer object alone fills the room that sorting starts with.
TEST(Printer, SortsKeysAcrossPieces) {
  // Leaves the closing brace off the sorted text, so that the caller can append the z entry, which
  // sorts behind the k keys. Padding to three digits makes text order equal number order.
  const auto reversed = [](std::string_view prefix, int count, Value last, std::string& sorted) {
    ObjectMap object;
    if (!last.is_null()) object_push_entry(object, String("z"), last);
    for (int i = count - 1; i >= 0; --i)
      object_push_entry(object, String(fmt::format("{}{:03}", prefix, i)), number(i));
    sorted = "{";
    for (int i = 0; i < count; ++i) sorted += fmt::format("{}\"{}{:03}\":{}", i ? "," : "", prefix, i, i);
    return Value(std::move(object));
  };
  std::string inner_text, outer_text;
  const Value inner = reversed("m", 50, Value(), inner_text);
  const Value value = reversed("k", 100, Array{inner, ObjectMap{{"b", Array()}, {"a", Value()}}}, outer_text);
  const std::string expected = outer_text + R"(,"z":[)" + inner_text + R"(},{"a":null,"b":[]}]})";
  for (const size_t threshold : {1, 4, 9, 300}) {
    std::string drained;
    ByteBuffer out;
    EXPECT_TRUE(print_value(value, {.indent = 0, .sort_keys = true}, out, {threshold, [&](ByteBuffer& buffer) {
                                                                             drained += buffer.text();
                                                                             buffer.clear();
                                                                             return true;
                                                                           }}));
    // The tail that was not drained is still in the buffer and has to be joined on before
    // comparing.
    EXPECT_EQ(drained.append(out.text()), expected) << threshold;
  }
}

TEST(Printer, DrainsLargeValuesPieceByPiece) {
  Value deep;
  // A printer that recursed once per level would need 100,000 nested calls here.
  for (int i = 0; i < 100'000; ++i) deep = Array{std::move(deep)};
  const Value value = Array{deep, String(std::string(MIB, 'x')), value_from_ndarray(*ndarray_zeroed(Int8, {100'000}))};
  std::string drained;
  ByteBuffer out;
  const auto take = [&](ByteBuffer& buffer) {
    // The string alone is a MIB long, so this bound holds only if a single string can be split
    // between pieces.
    EXPECT_LT(buffer.size(), 8 * KIB);
    drained += buffer.text();
    buffer.clear();
    return true;
  };
  EXPECT_TRUE(print_value(value, compact_print_options(), out, {KIB, take}));
  // A plain truth check keeps a failure from dumping more than a MIB of text.
  EXPECT_TRUE(drained.append(out.text()) == value_to_json(value));
  out.clear();
  EXPECT_FALSE(print_value(value, compact_print_options(), out, {KIB, [](ByteBuffer&) { return false; }}));
  // A callback that returns false stops the printing at once: the buffer still holds the refused
  // first piece and nothing beyond it.
  EXPECT_EQ(out.size(), KIB);
}

TEST(Printer, DescriptionsAreCutBetweenCharacters) {
  EXPECT_EQ(value_error_text(String("abcdefghijkl")), R"(string ("abcdefghijkl"))");
  // Up to 14 bytes of JSON text are shown whole. Twelve letters and two quotes just fit; with
  // thirteen, 11 bytes are kept and three dots added.
  EXPECT_EQ(value_error_text(String("abcdefghijklm")), R"(string ("abcdefghij...))");
  // The quote, the a and four é take 10 bytes; a fifth é would straddle the cut at 11, so it is
  // dropped whole.
  EXPECT_EQ(value_error_text(String("aéééééé")), R"(string ("aéééé...))");
  // Far too many empty rows to print in full, were they looked at.
  Array huge;
  huge.resize(100'000);
  std::ranges::fill(huge.mutable_items(), value_from_ndarray(*ndarray_zeroed(Int8, {MAX_EMPTY_ROWS, 0})));
  EXPECT_EQ(value_error_text(huge), "array ([[[],[],[],...)");
}

TEST(Formats, QuoteTextThatOnlyClaimsToBeANumber) {
  const Value row = Array{bignum_from_str("1e999"), bignum_from_str("$(id)\t'\"")};
  // Only text that really is a number may go unquoted: left bare, $(id) would be run by the shell.
  // An inner single quote closes the string, adds an escaped quote and opens it again.
  EXPECT_EQ(apply_format("sh", row)->view(), "1e999 '$(id)\t'\\''\"'");
  EXPECT_EQ(apply_format("csv", row)->view(), "1e999,\"$(id)\t'\"\"\"");
  EXPECT_EQ(apply_format("tsv", row)->view(), "1e999\t$(id)\\t'\"");
  EXPECT_EQ(apply_format("sh", extension_new(1, {}))->view(), R"('{"_ExtType_":1,"_ExtData_":[]}')");
}

}  // namespace
}  // namespace zop
