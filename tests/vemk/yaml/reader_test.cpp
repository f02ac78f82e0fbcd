/*
 * YAML text is read, the result is turned into JSON text and that text is compared, so types,
 * order and error messages are all checked in one form. The tests go from single scalars through
 * blocks, flow collections, documents and anchors to errors. The last ones set limits on depth and
 * on what aliases expand to, then try damaged text and the number options.
 */
#include "vemk/yaml/reader.h"

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "platform/utf8.h"
#include "support/codec_testing.h"
#include "support/json.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

using testing::HasSubstr;

std::string read(std::string_view text, const JsonReadOptions& options = DOCUMENT_JSON) {
  // to_json is given the result itself, not the value in it, so a failed read yields its error
  // message as the text.
  return to_json(yaml_read_all(text, options));
}

void expect_read(std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << text;
}

std::string repeated(std::string_view text, size_t count) {
  std::string all;
  for (size_t i = 0; i < count; ++i) all += text;
  return all;
}

TEST(YamlReader, PlainScalars) {
  // Whatever doesn't fully match a number or keyword stays text, such as y, 0o8 or 1_000. A
  // leading zero doesn't mean octal: 007 is 7, while -0o17 is -15. 1e-999 becomes 0, but 1e999 has
  // no finite double and stays text. A tag outranks the look of the scalar, and !!float takes 2^53
  // + 1 to the nearest double. Bytes that aren't UTF-8 become U+FFFD.
  expect_read({
      {"[Yes, ON, oFF, no, NULL, ~, y, ~~]", R"([true,true,false,false,null,null,"y","~~"])"},
      {"[.INF, +.inf, -.Inf, .NaN, -.nan, +inf, -nan]", R"([Infinity,Infinity,-Infinity,NaN,"-.nan","+inf","-nan"])"},
      {"[0x1F, +0X1f, -0o17, 007, -0, 0o8, 0x, 0x-1, 1_000]", R"([31,31,-15,7,0,"0o8","0x","0x-1","1_000"])"},
      {"[-9007199254740993, 18446744073709551615, 18446744073709551616, -9223372036854775809]",
       "[-9007199254740993,18446744073709551615,18446744073709551616,-9223372036854775809]"},
      {"[1e5, .5, 5., -1.5E-3, 1e-999, 1e999, 1.2.3, 1e, +]", R"([100000,0.5,5,-0.0015,0,"1e999","1.2.3","1e","+"])"},
      {"[!!str 0x10, ! 1, !<tag:yaml.org,2002:str> ~, !!int a, !!float 9007199254740993, !!str]",
       R"(["0x10","1","~","a",9007199254740992,""])"},
      {"a: one\n  two\n\n  # gap\n  three\nb: x#y # z", R"({"a":"one two\n\nthree","b":"x#y"})"},
      // A quote inside a plain scalar hides no comment; one where a node starts does.
      {"a: rock 'n roll # it's\nb: &x 'c # d' # e\n? 'f # g' # h\n: !!str 'i # j'\nl:\n- 'k # l' # m",
       R"({"a":"rock 'n roll","b":"c # d","f # g":"i # j","l":["k # l"]})"},
      {"\xFF: a\xC3", "{\"\uFFFD\":\"a\uFFFD\"}"},
  });
}

TEST(YamlReader, KeepsTheDigitsOfIntegersBeyond64Bits) {
  // The edges of both 64-bit ranges are tried with the first number beyond each. Signs and leading
  // zeros are dropped from the result, but no digit is lost, in keys as well.
  expect_read({
      {"- 18446744073709551615\n- 18446744073709551616\n- -9223372036854775808\n- -9223372036854775809\n"
       "- +18446744073709551616\n- -00018446744073709551617\n- +0009223372036854775808",
       "[18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,18446744073709551616,"
       "-18446744073709551617,9223372036854775808]"},
      {"{a: [99999999999999999999999999999999999999, -18446744073709551616], 18446744073709551616: b}",
       R"({"a":[99999999999999999999999999999999999999,-18446744073709551616],"18446744073709551616":"b"})"},
      {"n: 100000000000000000001\nm: !!int 100000000000000000001",
       R"({"n":100000000000000000001,"m":100000000000000000001})"},
      // None of these is a decimal integer, or the tag asks for another type.
      {"[1_000000000000000000000, 0x10000000000000000, 18446744073709551616.0, 2e19, !!float 18446744073709551616, "
       "!!str 18446744073709551616, '18446744073709551616']",
       R"(["1_000000000000000000000","0x10000000000000000",1.8446744073709552e+19,2e+19,1.8446744073709552e+19,)"
       R"("18446744073709551616","18446744073709551616"])"},
  });
  // Beyond the range of a double too, where a float would be no number at all.
  const std::string huge(400, '9');
  EXPECT_EQ(read(huge), huge);
  // As 400 nines exceed the largest double, the tag can't be met and the scalar stays text, hence
  // the quotes.
  EXPECT_EQ(read("!!float " + huge), '"' + huge + '"');
}

TEST(YamlReader, QuotedScalars) {
  // Two escapes that form a surrogate pair join into one character; a lone half, or a code above
  // 10FFFF, becomes U+FFFD. A line break folds into a space and an empty line into a break, while
  // a backslash at the end of a line joins with nothing between. A quoted scalar stays text even
  // under !!float.
  expect_read({
      {R"("\0\a\e\t\ \"\/\\\N\_\L\xFF\u00e9\U0001F600")",
       "\"\\u0000\\u0007\\u001b\\t \\\"/\\\\\u0085\u00A0\u2028ÿé😀\""},
      {R"("\ud83d\ude00 \ud83d\u0041 \U00110000")", "\"😀 \uFFFDA \uFFFD\""},
      {"\"a  \n  b\n\n c\\\n  d\\ \n e\"", R"("a b\ncd  e")"},
      {"k: 'it''s \\ # no\n  comment' # one", R"({"k":"it's \\ # no comment"})"},
      {"'a: b' : !!float \"1\"", R"({"a: b":"1"})"},
  });
}

TEST(YamlReader, BlockScalars) {
  // The minus sign drops the final line breaks, the plus sign keeps them all, and without either
  // one remains. In "|2" the indentation is fixed at two columns, so a line indented by four keeps
  // two spaces. In a folded scalar the breaks around a line indented further are kept.
  expect_read({
      {"a: |\n  x\n   # y\n\nb: |-\n  x\n\nc: |+ # keep\n  x\n\n", R"({"a":"x\n # y\n","b":"x","c":"x\n\n"})"},
      {">\n\n a\n b\n\n c\n  d\n e", R"("\na b\nc\n d\ne\n")"},
      {"a: |2\n    x\n  y\nb: |\nc: 1", R"({"a":"  x\ny\n","b":"","c":1})"},
      {"a: |\n\tx\n\t\ty\n\t\nb: 1", R"({"a":"x\n\ty\n","b":1})"},
      {"- |\n \xFF\n- 1", "[\"\uFFFD\\n\",1]"},
  });
}

TEST(YamlReader, BlockStructure) {
  // A key before a colon keeps its spelling, so 1.0 stays "1.0", while one after "?" is read as a
  // value and 2.0 becomes "2". A repeated key takes the last value but stays in its first place. A
  // list may start in the column of the key that owns it.
  expect_read({
      {"a:\n- 1\n- 2\nb:\n  - 3\nc:\nd:\n\te: 4", R"({"a":[1,2],"b":[3],"c":null,"d":{"e":4}})"},
      {"- a: 1\n  b: 2\n- - c\n  - d\n-\n- -1\n-\n  e", R"([{"a":1,"b":2},["c","d"],null,-1,"e"])"},
      {"a: 1\nb: 2\na: 3", R"({"a":3,"b":2})"},
      {"1.0: a\n~: b\n: c\nhttp://x: d", R"({"1.0":"a","~":"b","":"c","http://x":"d"})"},
      {"? a\n: 1\n? 2.0\n? .inf\n:\n- 3\n?\n  b\n: c: 4", R"({"a":1,"2":null,"Infinity":[3],"b":{"c":4}})"},
      {"- !!str\n- !!str\n  123", R"(["",123])"},
      {"\xEF\xBB\xBF"
       "a: 1\r\nb: 2\r",
       R"({"a":1,"b":2})"},
  });
}

TEST(YamlReader, FlowCollections) {
  // A pair inside a flow sequence becomes an object of one member, and [,] holds one null. Keys
  // here are read as values, so 1.50 becomes "1.5", and a list as a key turns into its JSON text.
  expect_read({
      {"[a: 1, b, [ ], {}, c:d, ? e : ,]", R"([{"a":1},"b",[],{},"c:d",{"e":null}])"},
      {"[,]", "[null]"},
      {R"({a, "b":1, a: 2, 1.50: 3, [x, 1]: 4, ~: 5})", R"({"a":null,"b":1,"a":2,"1.5":3,"[\"x\",1]":4,"null":5})"},
      {"k: [one # ]\n\n  two, \"]\n  \", 'it''s [']\nz: 1", R"({"k":["one two","] ","it's ["],"z":1})"},
      // Inside quotes an empty line is a line break and a "#" is text, as other writers lay such strings out.
      {"- ['x\n\n    # y', \"u\n\n\n  v\\\n  # w\"] # c\n- 1", R"([["x\n# y","u\n\nv# w"],1])"},
      // A quote opens a quoted run only where a node may start, not inside a plain scalar.
      {"a: [rock 'n roll]\nb: 1", R"({"a":["rock 'n roll"],"b":1})"},
      {"[say \"x\n  it's, {? 'k]' : !t 'v}', &a \"y]\",\n 1}]", R"(["say \"x it's",{"k]":"v}","y]":null,"1":null}])"},
  });
}

TEST(YamlReader, Documents) {
  // One document is returned as itself, several as a list, and none as null. A marker needs a
  // break or space after it, so "---x" is a key. A line with "%" is a directive only before a
  // document starts; inside one, "%c" is a key.
  expect_read({
      {"", "null"},
      {"# nothing\n\n...\n", "null"},
      {"---\n--- # two", "[null,null]"},
      {"--- 1\n--- a: 2\nb: 3\n---x: 4", R"([1,{"a":2,"b":3,"---x":4}])"},
      {"%YAML 1.2\n---\na: 1\n...\n%TAG x\n---\nb: 2\n%c: 3\n...\n4", R"([{"a":1},{"b":2,"%c":3},4])"},
  });
}

TEST(YamlReader, AnchorsAndMerges) {
  // An anchor may be set again, and an alias takes the latest one before it. Members from "<<"
  // come first in order but give way to the mapping's own: y is 3, not 2. Among several sources
  // the earlier one wins, so a is 1 and b is 2. In quotes, "<<" is an ordinary key.
  expect_read({
      {"- &a 1\n- *a\n- &a [&b 2, *b]\n- *a", "[1,1,[2,2],[2,2]]"},
      {"a: &x\n  b: 1\nc:\n  &y\n- 2\n&z d: [*x, *y, *z]", R"({"a":{"b":1},"c":[2],"d":[{"b":1},[2],"d"]})"},
      {"a: &k 1.0\n*k : 2", R"({"a":1,"1":2})"},
      {"z: 4\n<<: {x: 1, y: 2}\ny: 3", R"({"x":1,"y":3,"z":4})"},
      {"<<: [{a: 1}, {a: 2, b: 2}]\n<<: {b: 3, c: 3}", R"({"a":1,"b":2,"c":3})"},
      {"- '<<': {a: 1}\n- ? \"<<\"\n  : 2\n- ? <<\n  : {a: 3}", R"([{"<<":{"a":1}},{"<<":2},{"a":3}])"},
  });
}

TEST(YamlReader, ErrorsNameTheirLine) {
  // Lines and bytes count from one, and a byte order mark counts as three bytes, which puts the
  // "|" after it at byte 4. Quoted strings and flow collections are reported where they start,
  // even when the fault lies on a later line.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\ta: 1\n  b: 2", "2: unexpected indentation in a mapping at byte 9"},
      {"- a: 1\n  - b", "2: unexpected indentation in a list at byte 10"},
      {"- a\nb: 1", "2: unexpected content (indentation?) at byte 5"},
      {"a: &x 1\n*x: 2", "2: a mapping entry without \"key: \" at byte 9"},
      {"? [a]\n: 1", "1: complex keys (a mapping or a list as a key) are not read at byte 3"},
      {"&a 1\n--- *a", "2: an alias to an unknown anchor: *a at byte 10"},
      {"<<: [1]\nb: 2", "2: \"<<\" merges a mapping (or a list of them) at byte 12"},
      {"\xEF\xBB\xBF|0", "1: unexpected text after a block scalar's indicator at byte 4"},
      {"'a' b", "1: unexpected text after a quoted string at byte 1"},
      {"\"a\n---\n\"", "1: an unterminated quoted string at byte 1"},
      {R"("a\)", "1: an unterminated escape at byte 1"},
      {R"("\u1")", "1: a truncated escape at byte 1"},
      {R"("\x+1")", "1: a bad hex digit in an escape at byte 1"},
      {R"("\é")", "1: an unknown escape: \\é at byte 1"},
      {"[1,\n2] x", "1: unexpected text after a flow collection at byte 1"},
      {"[1,", "1: a flow collection ends early at byte 1"},
      {"[1}", "1: ',' or ']' was expected in a flow sequence at byte 1"},
      {"{a: 1", "1: ',' or '}' was expected in a flow mapping at byte 1"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), fmt::format("yaml: line {}", expected)) << text;
}

TEST(YamlReader, NestsUpToTheLimit) {
  constexpr size_t DEPTH = 20'000;
  const JsonReadOptions deep{.max_depth = DEPTH};
  const auto block = [](size_t depth) { return repeated("- ", depth) + "&a 1"; };
  const auto flow = [](size_t depth) { return repeated("[", depth) + "1" + repeated("]", depth); };
  // Both spellings give the same nested lists, so the flow text serves as the expected JSON for
  // the block form too. One level more must fail in each.
  EXPECT_EQ(read(block(DEPTH), deep), flow(DEPTH));
  EXPECT_EQ(read(flow(DEPTH), deep), flow(DEPTH));
  EXPECT_THAT(read(block(DEPTH + 1), deep), HasSubstr("nested too deeply"));
  EXPECT_THAT(read(flow(DEPTH + 1), deep), HasSubstr("nested too deeply"));
  // A hundred thousand anchors and tags stand before a single key. They add no depth, and the
  // alias gives the key's own text.
  EXPECT_EQ(read(repeated("&a !<b ", 100'000) + "k: *a"), R"({"k":"k"})");
}

TEST(YamlReader, RefusesWhatExpandsTooFar) {
  std::string lists = "- &0 x\n";
  for (int i = 0; i < 9; ++i) lists += fmt::format("- &{} [{}]\n", i + 1, repeated(fmt::format("*{}, ", i), 10));
  // Each list holds ten aliases to the one before, so the items count 1, 11, 111 and so on up to
  // 1111111111 nodes. Their sum and one for the outer list make 1234567901.
  EXPECT_EQ(read(lists), "yaml: the aliases expand the document to 1234567901 nodes, more than the 1048576 allowed");

  std::string merges = "- &m\n";
  for (int i = 0; i < 1000; ++i) merges += fmt::format("  k{}: 1\n", i);
  // Merging 1000 members 2000 times would reach two million. The count stops at 1049000, the first
  // multiple of 1000 above the limit of 1048576.
  EXPECT_THAT(read(merges + "- <<: [" + repeated("*m, ", 2000) + "]"), HasSubstr("to 1049000 nodes"));

  // Keys that are collections or aliases could multiply the text instead of the nodes: 2000
  // letters used as a key 2000 times make four million bytes. All three forms must be refused.
  for (const std::string& text : {lists + "- {*9 : 1}", repeated("{", 60) + repeated("}", 60),
                                  "- &s " + repeated("x", 2000) + repeated("\n- *s : 1", 2000)}) {
    EXPECT_THAT(read(text), HasSubstr("complex keys"));
  }
}

TEST(YamlReader, DamagedTextGivesAValueOrItsOwnError) {
  const Bytes text = as_bytes(
      "--- &r\na: !!str &x 'b''\n c'\n? \"\\ud83d\\ude00\"\n: - |+1\n   d\n  - *x\n"
      "<<: {e: [!<f> g, ? h: *x]}\n*x : i\n  j # k\n...\n");
  // The undamaged text must be readable, or the checks below would only ever see errors.
  ASSERT_TRUE(yaml_read_all(as_text(text), {}));
  const auto check = [](Bytes damaged) {
    const Result<Value> value = yaml_read_all(as_text(damaged), {});
    // Damage may leave readable text, so a value is as good as an error, but an error must name a
    // line. The output stays valid UTF-8 even where a cut splits a character.
    EXPECT_TRUE(value || value.error().message().starts_with("yaml: line "));
    EXPECT_TRUE(is_valid_utf8(to_json(value)));
  };
  for_each_truncation(text, check);
  for_each_damage(text, check);
}

TEST(YamlReader, FollowsTheOptionsOnNumbers) {
  // With the default options integers become doubles, so 2^53 + 1 loses its last digit.
  // exact_integers keeps it, and 42 is then no double either.
  EXPECT_EQ(read("9007199254740993", {}), "9007199254740992");
  EXPECT_EQ(read("[18446744073709551616, 42]", {}), "[1.8446744073709552e+19,42]");
  EXPECT_EQ(read("[18446744073709551616, 42]", {.exact_integers = true}), "[18446744073709551616,42]");
  EXPECT_FALSE(yaml_read_all("42", {.exact_integers = true})->is_f64());

  // With packing, lists of numbers in rows of equal length become one array.
  const JsonReadOptions packing{.pack_arrays = true, .exact_integers = true};
  const Value matrix = *yaml_read_all("- [1, 2.5]\n- [3, 4]", packing);
  ASSERT_TRUE(matrix.is_ndarray());
  EXPECT_EQ(to_json(matrix), "[[1,2.5],[3,4]]");
  // An empty list, a boolean among numbers, rows of unequal length and a list made of several
  // documents all stay plain lists.
  for (const char* text : {"[]", "[1, true]", "[[1, 2], [3]]", "1\n--- 2"}) {
    EXPECT_TRUE(yaml_read_all(text, packing)->is_array()) << text;
  }
}

}  // namespace
}  // namespace zop
