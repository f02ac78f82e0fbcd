/*
 * Compares the YAML that yaml_write makes with exact expected text, then checks that the text
 * keeps its meaning when it is read. Tables pair a value, often parsed from JSON, with its YAML,
 * and written() turns either outcome of a write into a string to compare. Two tests go further:
 * they read each text back with yaml_read_all, join the texts into one stream split by "---"
 * lines, and have Python's yaml module load that stream. What was read is compared with the source
 * value as JSON text.
 */
#include "vemk/yaml/writer.h"

#include <fmt/core.h>

#include <cmath>
#include <random>

#include "support/codec_testing.h"
#include "support/json.h"
#include "support/typed_arrays.h"
#include "vemk/yaml/reader.h"

namespace zop {
namespace {

// A failed write gives the error's message in place of YAML, so one table can hold both outcomes.
std::string written(const Value& value, const YamlWriteOptions& options = {}) {
  const Result<ByteBuffer> text = yaml_write(value, options);
  return text ? std::string(text->text()) : text.error().text();
}

TEST(YamlWriter, LaysOutBlocks) {
  // An array of numbers, nulls and booleans stays on one line, while one that holds a string takes
  // a line per item: in [["a","b"],[1,2]] the first inner array is laid out as a block and the
  // second as [1, 2]. Empty containers stay [] and {} wherever they are. The digits of 1.50 and
  // the sign of -0.0 must survive.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"a":1,"b":[1.50,null,true],"c":{"d":"x"},"e":["s",{"f":2,"g":{}}],"h":[]})",
       "a: 1\nb: [1.50, null, true]\nc:\n  d: x\ne:\n  - s\n  - f: 2\n    g: {}\nh: []\n"},
      {R"([["a","b"],[1,2]])", "- - a\n  - b\n- [1, 2]\n"},
      {"[NaN,Infinity,-Infinity]", "[.nan, .inf, -.inf]\n"},
      {R"({"a":-0.0,"b":[-0.0,0.5,-0.0]})", "a: -0.0\nb: [-0.0, 0.5, -0.0]\n"},
      {R"("\u0000\b\t\n\f\r\"\\\u001b\u007fé")", "\"\\0\\b\\t\\n\\f\\r\\\"\\\\\\x1b\\x7fé\"\n"},
      {R"({"...":"...","... a":{"...":1},"\ufeffb":"\ufeff"})",
       "\"...\": ...\n\"... a\":\n  ...: 1\n\"\uFEFFb\": \uFEFF\n"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(written(from_json(json)), expected);
  // Three significant digits turn 3.14159 into 3.14, and decimal_point turns the whole number 2
  // into 2.0.
  EXPECT_EQ(written(from_json(R"({"a":[{"b":[3.14159,2]}]})"), {.indent = 4, .precision = 3, .decimal_point = true}),
            "a:\n    - b: [3.14, 2.0]\n");
}

TEST(YamlWriter, PutsAPointBeforeEveryExponent) {
  // Python's yaml module takes 1e-07 for a string, since its pattern for floats demands a point,
  // so the writer must put out 1.0e-07. The rule holds for parsed numbers, doubles and typed
  // arrays alike. The string "1e5" is quoted, which keeps it apart from a number.
  const std::pair<Value, std::string_view> cases[] = {
      {from_json("[1e-7,1e20,1e300,-2e-10,5e-324,1.5e300,2.5e-5,100,-0.0]", DOCUMENT_JSON),
       "[1.0e-07, 1.0e+20, 1.0e+300, -2.0e-10, 5.0e-324, 1.5e+300, 2.5e-05, 100, -0.0]\n"},
      {Value::from_f64(-1e20), "-1.0e+20\n"},
      {from_json(R"({"a":1e-7,"b":[[1e21,"1e5"]]})", DOCUMENT_JSON), "a: 1.0e-07\nb:\n  - - 1.0e+21\n    - \"1e5\"\n"},
      {typed_array<float>(ElementType::Single, {2, 2}, {0.1F, 2, NAN, -1e-7F}), "- [0.1, 2]\n- [.nan, -1.0e-07]\n"},
      {typed_array<double>(ElementType::Double, {3}, {1e-300, -INFINITY, 1e16}), "[1.0e-300, -.inf, 1.0e+16]\n"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(written(value), expected);
  // Rounding to three digits gives 1234.5 an exponent and a point of its own, 1.23e+03. For 1e20
  // the added ".0" goes before the exponent, not at the end.
  EXPECT_EQ(written(from_json("[1234.5,1e20,2]", DOCUMENT_JSON), {.precision = 3, .decimal_point = true}),
            "[1.23e+03, 1.0e+20, 2.0]\n");
}

TEST(YamlWriter, QuotesOnlyWhatCouldBeMisread) {
  // Each of these must be quoted. Some would change type in YAML 1.1: ON is a boolean, 1:30 is the
  // base 60 integer 90, and << is the merge key. Others would break the syntax or lose characters,
  // as "a: b" would become a mapping and "a #b" would lose its end to a comment.
  for (const std::string text : {"",
                                 "ON",
                                 "~",
                                 "1e5",
                                 "0x1F",
                                 ".nan",
                                 "-a",
                                 " a",
                                 "a ",
                                 "a:",
                                 "a: b",
                                 "a #b",
                                 "=",
                                 "<<",
                                 "...",
                                 "1_000",
                                 "+0b1",
                                 "0x_",
                                 "1:30",
                                 "0:3.5",
                                 "1_0.e+1",
                                 ".1_",
                                 "2001-12-",
                                 "2001-1-2 3:04:05.6 -7:00",
                                 "2001-12-14t21:59:43Z"}) {
    EXPECT_EQ(written(string_from_str(text)), '"' + text + "\"\n");
  }
  // However many digits there are, they read back as a big number.
  const std::string digits = "0" + std::string(400, '9');
  EXPECT_EQ(written(string_from_str(digits)), '"' + digits + "\"\n");
  // Near misses of the patterns above, which must stay plain. In 1:60 the last part is over 59,
  // 0_8 has a digit that octal lacks, 1_.e1 has no sign in its exponent, 2001-12-144 has a day of
  // three digits, and 2001-12-14 21:59 has no seconds. A colon or hash inside a word, with no
  // space beside it, means nothing.
  for (const std::string text : {"y", "a:b", "a#b", "it's [x]", "1.2.3", "0_8", "0:30", "1:60", "1_.e1", "+.1_", "<",
                                 "....", "2001-12-144", "2001-12-14 21:59"}) {
    EXPECT_EQ(written(string_from_str(text)), text + "\n");
  }
}

TEST(YamlWriter, EscapesWhatYamlTakesOnlyEscaped) {
  // The characters at each edge of those that YAML takes raw, with the escape of each one that it does not.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"~", ""},
      {"\x7f", "\\x7f"},
      {"\u0080", "\\u0080"},
      {"\u0084", "\\u0084"},
      {"\u0085", "\\u0085"},
      {"\u0086", "\\u0086"},
      {"\u009f", "\\u009f"},
      {"\u00a0", ""},
      {"\ud7ff", ""},
      {"\ue000", ""},
      {"\ufffd", ""},
      {"\ufffe", "\\ufffe"},
      {"\uffff", "\\uffff"},
      {"\U00010000", ""},
      {"\U0010ffff", ""},
  };
  std::vector<Value> all;
  std::string documents;
  for (const auto& [character, escape] : cases) {
    // The character ends the key and starts the text, so it is tried in both roles and at both
    // edges of a plain string.
    const std::string key = "k" + std::string(character);
    const std::string text = std::string(character) + "v";
    const Value value = ObjectMap{{String(key), string_from_str(text)}};
    // One escape is enough to put the whole string in double quotes, as only that style has
    // escapes: for \x7f the line is "k\x7f": "\x7fv".
    const std::string expected =
        escape.empty() ? key + ": " + text + "\n" : fmt::format("\"k{0}\": \"{0}v\"\n", escape);
    const std::string yaml = written(value);
    EXPECT_EQ(yaml, expected);
    EXPECT_EQ(to_json(yaml_read_all(yaml, {})), to_json(value)) << yaml;
    all.push_back(value);
    // The "---" line starts a new document, so a single Python run can load them all.
    documents += "---\n" + yaml;
  }
  // A character inside the JSON text of a typed array is escaped too.
  const Value chars = typed_array<char>(ElementType::Char, {1, 2}, {'\x7f', 'a'});
  EXPECT_EQ(written(chars), "- [\"\\x7f\", \"a\"]\n");
  all.push_back(chars);
  documents += "---\n" + written(chars);

  // SafeLoader is written in Python and CSafeLoader wraps libyaml, so two separate parsers must
  // agree. The result is a list of two lists, one per loader, each with a value per document.
  const ByteBuffer json = pipe_through_python(
      "json, yaml",
      "json.dumps([list(yaml.load_all(data, loader)) for loader in (yaml.SafeLoader, yaml.CSafeLoader)]).encode()",
      as_bytes(documents));
  const Value by_loader = from_json(json.text());
  for (const Value& loaded : by_loader.array()) {
    // The sizes must match before the loop below indexes one list by the length of the other.
    ASSERT_EQ(loaded.array().size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(to_json(loaded.array()[i]), to_json(all[i]));
  }
}

TEST(YamlWriter, WritesTypedArraysAndOtherBinaryValues) {
  // Typed arrays are written row by row whatever their storage order: {1, 4, 2, 5, 3, 6} in column
  // order with shape 2 by 3 gives [1, 2, 3] and [4, 5, 6]. A row of characters becomes one string,
  // quoted here because a bare no is a boolean. A byte that is not UTF-8 turns into U+FFFD. The
  // big number's text is no number, so it is quoted and cannot close the list around it. The last
  // two cases fail and yield their messages.
  const std::pair<Value, std::string_view> cases[] = {
      {typed_array<double>(ElementType::Double, {2}, {NAN, -INFINITY}), "[.nan, -.inf]\n"},
      {ObjectMap{{"m", typed_array<int8_t>(ElementType::Int8, {2, 3}, {1, 4, 2, 5, 3, 6}, {.column_major = true})}},
       "m:\n  - [1, 2, 3]\n  - [4, 5, 6]\n"},
      {typed_array<int8_t>(ElementType::Int8, {2, 2, 1}, {1, 2, 3, 4}), "- - [1]\n  - [2]\n- - [3]\n  - [4]\n"},
      {typed_array<int8_t>(ElementType::Int8, {2, 0}, {}), "[]\n"},
      {typed_array<char>(ElementType::Char, {2}, {'n', 'o'}), "\"no\"\n"},
      {typed_array<char>(ElementType::Char, {2, 2}, {',', ']', 'N', '"'}), "- [\",\", \"]\"]\n- [\"N\", \"\\\"\"]\n"},
      {string_from_str("a\xFF"), "a\uFFFD\n"},
      {Array{bignum_from_str("1]\nb: [2")}, "[\"1]\\nb: [2\"]\n"},
      {Array{extension_new(1, {})}, "json: extension values have no JSON form; encode them as JData first"},
      {typed_array<double>(ElementType::Double, {1, 1}, {1, 2}, {.complex = true}),
       "json: complex arrays have no JSON form; encode them as JData first"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(written(value), expected);
}

TEST(YamlWriter, HasNoDepthLimit) {
  constexpr size_t DEPTH = 100'000;
  Value value = string_from_str("x");
  for (size_t i = 0; i < DEPTH; ++i) value = Array{std::move(value)};
  // Each level adds "- ", two characters, and the innermost "x" and the newline add two more,
  // 200,002 in all.
  EXPECT_EQ(written(value).size(), 2 * DEPTH + 2);
}

/// Makes values whose strings and keys are full of what means something in YAML.
class AwkwardValues {
 public:
  // Half the picks or more are strings. At depth 3 only the first four cases can be drawn, so
  // containers nest at most three deep and the recursion ends.
  Value next(int depth = 0) {
    switch (pick(depth < 3 ? 6 : 4)) {
      // Quarters from 0 to 24.75 are exact in binary and short in decimal, so they come back
      // unchanged.
      case 0: return pick(2) ? Value() : Value::from_f64(static_cast<double>(pick(100)) / 4);
      case 4: {
        Array items;
        for (size_t count = pick(4); count > 0; --count) items.push_back(next(depth + 1));
        return items;
      }
      case 5: {
        ObjectMap entries;
        for (size_t count = pick(4); count > 0; --count) object_insert(entries, text(), next(depth + 1));
        return entries;
      }
      default: return text();
    }
  }

 private:
  // The count must not be zero, as it is the divisor.
  size_t pick(size_t count) { return random_() % count; }

  // Joins up to four pieces with nothing between them, so that they can form new tokens: "1", ":"
  // and "59" make the base 60 number 1:59. No pieces give the empty string.
  String text() {
    static constexpr std::string_view PIECES[] = {
        "a",      "e",      "é",      "0",      "1",          "59",      "0x",   "0b",   "_",      ".",
        "...",    "-",      "---",    "+",      ":",          ": ",      " ",    "#",    "'",      "?",
        ",",      "[",      "]",      "{",      "}",          "&",       "*",    "!",    "|",      ">",
        "%",      "<<",     "=",      "~",      "null",       "No",      "@",    "`",    "<",      "/",
        "\"",     "\\",     "\n",     "\t",     "\r",         "\x01",    "\x7f", ".inf", "\uFEFF", "\u0080",
        "\u0085", "\u2028", "\u2029", "\uFFFE", "2001-12-14", " 1:02:03"};
    String text;
    for (size_t count = pick(5); count > 0; --count) text.append(PIECES[pick(std::size(PIECES))]);
    return text;
  }

  // The fixed seed makes a failure come back on the next run.
  std::mt19937 random_{1};
};

TEST(YamlWriter, OutputReadsBackHereAndInPython) {
  AwkwardValues values;
  Array all;
  std::string documents;
  for (int i = 0; i < 5000; ++i) {
    all.push_back(values.next());
    const std::string text = written(all.back());
    // Stops at the first value that does not survive and prints its YAML.
    ASSERT_EQ(to_json(yaml_read_all(text, {})), to_json(all.back())) << text;
    documents += "---\n" + text;
  }
  const ByteBuffer json = pipe_through_python(
      "json, yaml", "json.dumps(list(yaml.load_all(data, yaml.CSafeLoader))).encode()", as_bytes(documents));
  const Value read_back = from_json(json.text());
  // A string misread as a document marker would change the count, so this is checked before values
  // are paired by index.
  ASSERT_EQ(read_back.array().size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(to_json(read_back.array()[i]), to_json(all[i]));
}

}  // namespace
}  // namespace zop
