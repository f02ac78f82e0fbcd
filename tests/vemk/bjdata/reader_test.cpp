/*
 * Runs BJData and UBJSON input through the reader, with the bytes written in a printable spelling:
 * a space and two hex digits make one byte, and other characters stand for themselves. The tables
 * compare the text of what bjdata_read_all returns, and failures take the same path because a
 * failed result is shown as its message. Byte positions in the messages count from one. Tests on
 * bjdata_read_one check where a value ends, whether a failure is a cut or a fault, and how many
 * bytes are still needed. The last test feeds truncated and damaged files.
 */
#include "vemk/bjdata/reader.h"

#include "support/codec_testing.h"
#include "support/stream_reading.h"
#include "support/value_text.h"

namespace zop {
namespace {

using Cases = std::initializer_list<std::pair<std::string, std::string>>;

void expect_values(Cases cases, const BjdataReadOptions& options = {}, Detail detail = Detail::Arrays) {
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(value_text(bjdata_read_all(from_spelled(input), options), detail), expected) << input;
  }
}

void expect_errors(Cases cases, const BjdataReadOptions& options = {}) {
  for (const auto& [input, problem] : cases) expect_values({{input, "bjdata: " + problem}}, options);
}

std::string too_many_empty(int byte) {
  return "a count of zero-length elements that is too large at byte " + std::to_string(byte);
}

TEST(BjdataReader, ScalarsKeepTheirTypes) {
  // BJData numbers are little-endian, so I 01 02 is 0x0201 = 513. Several top-level values come
  // back as one array. The last extension gives its type as a uint64 with all bits set, which is
  // read as the signed type -1.
  expect_values({{"ZTF", "[null,true,false]"},
                 {"U ffi ffB ff", "[255:uint8,-1:int8,255:byte]"},
                 {"I 01 02u ff ffl fe ff ff ff", "[513:int16,65535:uint16,-2:int32]"},
                 {"M ff ff ff ff ff ff ff ff", "18446744073709551615:uint64"},
                 {"h 00 fch 01 7cd 00 00 c0 3f", "[-inf:half,nan:half,1.5:single]"},
                 {"CaSu 02 00bcHU 031e5", R"(["a","bc",big(1e5)])"},
                 {"EU 05U 02abEM ff ff ff ff ff ff ff ffU 00", "[ext(5:ab),ext(-1:)]"}},
                {}, Detail::Everything);
}

TEST(BjdataReader, Containers) {
  // No-ops are skipped between elements and before keys, but inside a typed payload the same byte
  // is data: the N after the key a in the $U object is 0x4E = 78. Duplicate keys are kept in
  // order. A dimension list wrapped in a second list marks column-major storage (F). Chars with
  // exactly one dimension become a string, while an empty dimension list or two dimensions leave a
  // char array.
  expect_values({
      {"N[NNU 01N]N", "[1]"},
      {"[#U 02NTF", "[true,false]"},
      {"{NU 01aU 01U 01aZN}", R"({"a":1,"a":null})"},
      {"[{U 01aTU 01bT}{U 01bFU 01aF}{U 02abZ}]", R"([{"a":true,"b":true},{"b":false,"a":false},{"ab":null}])"},
      {"{#U 01NU 01aT", R"({"a":true})"},
      {"{$U#U 02U 01aNU 01b 05", R"({"a":78,"b":5})"},
      {"[$i#U 02 01 ff", "int8[2](1,-1)"},
      {"[$U#U 00", "uint8[0]()"},
      {"[$B#[] 07", "byte[1](7)"},
      {"[$U#[U 01U 02] 01 02", "uint8[1,2](1,2)"},
      {"[$U#[#U 02U 01u 02 00 01 02", "uint8[1,2](1,2)"},
      {"[$U#[[$U#U 02 02 01] 01 02", "uint8[2,1]F(1,2)"},
      {"[$U#[#U 01[U 02U 01] 01 02", "uint8[2,1]F(1,2)"},
      {"[$C#U 02ab[$C#[U 01]c[$C#[]d[$C#[U 01U 01]e", R"(["ab","c",char[1](100),char[1,1](101)])"},
  });
}

TEST(BjdataReader, Ubjson) {
  // UBJSON is big-endian, so I 01 02 is 258 here. In a typed array of objects the opening brace is
  // implied: the first } closes an empty object, and the second object starts directly with its
  // key.
  expect_values({{"I 01 02", "258"},
                 {"[$I#I 00 02 00 01 ff fe", "int16[2](1,-2)"},
                 {"[$T#U 02", "[true,true]"},
                 {"[$S#[U 01U 02]U 01aU 00", R"(["a",""])"},
                 {"[${#U 02}U 01aZ}", R"([{},{"a":null}])"},
                 {"{$Z#U 01U 01a", R"({"a":null})"}},
                {.ubjson = true});
  expect_errors({{"[$U#[[U 01]] 00", "expected an integer marker, found '[' at byte 7"},
                 {"[$S#U 09", "a count larger than the data at byte 7"},
                 {"[$N#U 01", "an unknown marker 0x4E at byte 6"},
                 {"[$Z#L 00 00 00 01 00 00 00 00", too_many_empty(14)}},
                {.ubjson = true});
}

TEST(BjdataReader, Errors) {
  // A position may lie just past what was read: SU 05ab has five bytes and fails at byte 6. The
  // length 00 .. 80 after SM is 2^63, which turns negative as a signed number. A dimension of zero
  // does not excuse the others: 2^50 by 0 holds no elements, yet it is refused as too many empty
  // ones.
  expect_errors({
      {"NN", "no data"},
      {"Q", "an unknown marker 0x51 at byte 1"},
      {"SU 05ab", "unexpected end of data at byte 6"},
      {"S e9", "expected an integer marker, found 'é' at byte 3"},
      {"SM 00 00 00 00 00 00 00 80", "a negative length or count at byte 11"},
      {"Ei ffU 00", "a negative length or count at byte 4"},
      {"{U 01aNU 01}", "a no-op between a key and its value at byte 5"},
      {"[#U 03U 01", "a count larger than the data at byte 5"},
      {"[$iU", "a typed array without a count at byte 5"},
      {"{$iU", "a typed object without a count at byte 4"},
      {"[$T#U 02", "'T' is not allowed as an array type at byte 7"},
      {"{$S#U 00", "'S' is not allowed as an object type at byte 4"},
      {"[$U#[i ff]", "a negative dimension at byte 8"},
      {"[$U#[$UU", "a typed dimension list without a count at byte 9"},
      {"[$U#[#U 09", "a dimension list longer than the data at byte 9"},
      {"[$U#[[U 01][", "a column-major dimension list must wrap exactly one list at byte 10"},
      {"[$U#[#U 02[U 01]", "a column-major dimension list must wrap exactly one list at byte 13"},
      {"[$U#[m 00 00 00 80m 00 00 00 80]", "array dimensions are too large at byte 17"},
      {"[$U#[L 00 00 00 00 00 00 04 00U 00]", too_many_empty(18)},
      // Each of these is within the limit, but they share it.
      {"[$U#[m 00 00 00 01U 00][$U#[m 00 00 00 01U 00]", too_many_empty(27)},
  });
}

TEST(BjdataReader, EveryKindOfNestingIsLimited) {
  // The innermost value counts as a level, so [U 01] just fits into a depth of 2. Dimensions count
  // too: an array of three dimensions is refused although its spelling has no nested values.
  expect_values({{"[U 01]", "[1]"}}, {.max_depth = 2});
  expect_errors({{"[[NU 01]]", "the data are nested too deeply at byte 4"},
                 {"[$U#[U 01U 01U 01] 00", "the data are nested too deeply at byte 13"},
                 {"[${U 01a[U]}#U 00", "the schema is nested too deeply at byte 7"},
                 {"[${U 01a{U 01bU}}#U 00", "the schema is nested too deeply at byte 7"}},
                {.max_depth = 2});
  // With the type [ the inner array's opening bracket is implied, so the input shows one closing
  // bracket for the innermost level, and the depth must be counted from the types.
  expect_errors({{"[$[#U 01$[#U 01]", "the data are nested too deeply at byte 12"}}, {.max_depth = 2, .ubjson = true});

  // The first input nests 100,000 levels in a schema and the second in plain arrays, where the
  // inserted 7 is the byte of the U value. A reader that recursed once per level could run out of
  // stack here.
  const std::string deep = std::string(100'000, '[') + "U" + std::string(100'000, ']');
  for (const std::string& input :
       {"[${U 01a" + deep + "}#U 01 07", deep.substr(0, 100'001) + "7" + deep.substr(100'001)}) {
    EXPECT_TRUE(bjdata_read_all(from_spelled(input), {.max_depth = 200'000}));
  }
}

TEST(BjdataReader, ReadsOneValueAndMayBorrowItsElements) {
  const ByteStore store = std::make_shared<ByteBuffer>(from_spelled("N[$U#U 02abNQ"));
  // Nine bytes are used: the leading no-op, six bytes of header and the payload ab. The no-op and
  // the invalid Q behind them are not looked at. The payload starts at offset 7, and with
  // borrowing on the array points there instead of owning a copy.
  const LeadingValue read = bjdata_read_one(*store, {.shared_input = store, .borrow_payloads = true}).value();
  EXPECT_EQ(read.used, 9);
  EXPECT_EQ(read.value.ndarray().bytes().data(), store->data() + 7);
  EXPECT_FALSE(has_shared_views(bjdata_read_one(*store, {.shared_input = store})->value));
}

TEST(SoaReader, Records) {
  // A leading [ stores whole records one after another, and a leading { stores field by field: 01
  // 02 03 ff gives a=1, b=2 in the first form and a=1, b=3 in the second. Fixed-length strings end
  // at their first zero byte, and a logical is true for the letter T, so 01 reads as false. For
  // the field o the indices 1 and 0 pick from the offsets 0, 2, 5 over abcde: index 1 is bytes 2
  // to 5, cde. Zero records still carry one offset, and the text it announces is consumed.
  expect_values({
      {"[${U 01aUU 01bi}#U 02 01 02 03 ff", R"([{"a":1,"b":2},{"a":3,"b":-1}])"},
      {"{${U 01aUU 01bi}#U 02 01 02 03 ff", R"([{"a":1,"b":3},{"a":2,"b":-1}])"},
      {"[${U 01sSU 03U 01hHU 02U 01tTU 01zZU 01cC}#U 01a 00b7 00 01x",
       R"([{"s":"a","h":big(7),"t":false,"z":null,"c":"x"}])"},
      {"[${U 01o[$U]}#U 02 01 00 00 02 05abcde", R"([{"o":"cde"},{"o":"ab"}])"},
      {"[${U 01d[$H#U 02U 011U 012}#U 01 01", R"([{"d":big(2)}])"},
      {"[${U 01m[[ii][ii]]U 01t[TT]U 01x[iI]}#U 01 01 02 03 04TF 05 06 00",
       R"([{"m":int8[2,2](1,2,3,4),"t":logical[2](1,0),"x":[5,6]}])"},
      {"[${U 01m[[ii][i]]}#U 01 01 02 03", R"([{"m":[int8[2](1,2),int8[1](3)]}])"},
      {"{${U 01p{U 01xUU 01yU}}#U 02 01 02 03 04", R"([{"p":{"x":1,"y":3}},{"p":{"x":2,"y":4}}])"},
      {"[${U 00U}#[[U 02U 02]] 00 01 02 03", R"([[{"":0},{"":2}],[{"":1},{"":3}]])"},
      {"[${U 00U}#[U 02U 00]", "[[],[]]"},
      {"[${U 00[$U]}#U 00 01x", "[]"},
  });
}

TEST(SoaReader, Columns) {
  // Each element of a fixed array field is a column of its own under {. With two records, 01 02
  // fill the first element and 03 04 the second, so the records are (1,3) and (2,4).
  expect_values({{"[${U 01aUU 01p{U 01sSU 01U 01tT}}#U 02 01xT 02yF",
                  R"({"a":uint8[2](1,2),"p":{"s":["x","y"],"t":logical[2](1,0)}})"},
                 {"{${U 01m[UU]}#U 02 01 02 03 04", R"({"m":uint8[2,2](1,3,2,4)})"},
                 {"{${U 01m[[UUU][UUU]]}#[[U 01]] 01 02 03 04 05 06", R"({"m":uint8[1,2,3]F(1,4,2,5,3,6)})"}},
                {.soa_columns = true});
  expect_values(
      {{"[${U 01aU}#U 01 07", R"({"\u0001SoA":{"dims":uint64[1](1),"order":false,"soa_row":true},"a":uint8[1](7)})"}},
      {.soa_columns = true, .soa_info = true});
}

TEST(SoaReader, Errors) {
  // Two lengths of 2^63 - 1 and one of 3 make 2^64 + 1, which wraps to 1. A size check on the
  // wrapped sum would accept the single byte x as a whole record.
  const std::string huge_string = "U 00SL ff ff ff ff ff ff ff 7f";
  expect_errors({
      {"[${}", "an empty schema at byte 5"},
      {"[${U 00[]", "an empty array field at byte 8"},
      {"[${U 00F", "'F' is not allowed in a schema at byte 6"},
      {"[${U 00[$u#", "a malformed offset-table field at byte 10"},
      {"[${U 00[$d]", "a malformed offset-table field at byte 9"},
      {"[${U 00[$SU", "a dictionary without a count at byte 10"},
      {"[${U 00[$S#U 09", "a dictionary larger than the data at byte 12"},
      {"[${U 00U}U", "a structure-of-arrays without a count at byte 9"},
      {"[${U 00Z}#U 00", "a structure-of-arrays schema whose records take no bytes at byte 11"},
      {"[${U 00[$U]}#U 02 00 00 00 03 02abc", "a decreasing string offset at byte 19"},
      {"[${U 00[$U]}#U 01 01 00 00", "a string index out of range"},
      {"[${U 00[$S#U 00}#U 01 00", "a dictionary index out of range"},
      // The sizes of these fields add up to 1 in 64 bits.
      {"[${" + huge_string + huge_string + "U 00SU 03}#U 01x", "unexpected end of data at byte 38"},
      {"[${U 00U}#[L 00 00 00 00 00 00 04 00U 00]", too_many_empty(22)},
      {"[${U 00[U" + std::string(5000, 'Z') + "]}#u 00 10" + std::string(4096, 'x'), too_many_empty(9110)},
  });
}

// An input that is still arriving waits for more bytes only where they may mend the error.
TEST(BjdataReader, TellsAValueCutShortFromAnInvalidOne) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"NN", true},
      {"SU 05ab", true},
      {"[#U 03U 01", true},
      {"[$U#[#U 09", true},
      {"[$U#[L 00 00 00 00 00 00 04 00U 00]", true},
      {"[${U 00[$S#U 09", true},
      {"[U 01 00", false},
      {"{U 01aNU 01}", false},
      {"[$iU", false},
      {"[$U#[i ff]", false},
      {"[${U 00[$U]}#U 02 00 00 00 03 02abc", false},
  };
  for (const auto& [input, cut_short] : cases) {
    const Result<LeadingValue> read = bjdata_read_one(from_spelled(input));
    ASSERT_FALSE(read) << input;
    EXPECT_EQ(read.error().is_cut_short(), cut_short) << read.error().text();
  }
}

// A length or a count tells how many more bytes a value needs at least, and no attempt is made before they are there.
TEST(BjdataReader, TellsHowManyBytesAValueNeeds) {
  // The number is a lower bound. Four int32 values take 16 bytes, of which 4 are there, so 12 are
  // needed; nine untyped elements take at least one byte each, so after one T it is 8. The closing
  // brace after the ten-byte string is not counted.
  const std::pair<std::string, uint64_t> cases[] = {
      {"SU 05ab", 3}, {"[$l#U 04 00 00 00 00", 12}, {"{U 01aSU 0a", 10}, {"[#U 09T", 8}, {"[TT", 1},
  };
  for (const auto& [input, needed] : cases) {
    const Result<LeadingValue> read = bjdata_read_one(from_spelled(input));
    ASSERT_TRUE(!read && read.error().is_cut_short()) << input;
    EXPECT_EQ(read.error().bytes_needed(), needed) << input;
  }
}

TEST(BjdataReader, RefusesEveryTruncationAndSurvivesDamage) {
  const std::string common =
      "{U 01a[#U 03ZSU 02abD12345678U 01b{$I#U 01U 01x12U 01c[$u#[$U#U 02 01 02abcdU 01eEU 01U 01x";
  const std::pair<std::string, bool> files[] = {
      {common + "U 01s{${U 01o[$U]U 01d[$S#U 01U 01xU 01m[UU]U 01r{U 01tT}}#[[U 02U 01]] 01 00 00 00abcdTF 00 01 02xy}",
       false},
      {common + "U 01t[$[#U 02]$S#U 01U 01x}", true},
  };
  for (const auto& [text, ubjson] : files) {
    const ByteBuffer file = from_spelled(text);
    ASSERT_TRUE(bjdata_read_one(file, {.ubjson = ubjson}));
    const auto read_one = [&](Bytes bytes) { return bjdata_read_one(bytes, {.ubjson = ubjson}); };
    for_each_truncation(file, [&](Bytes prefix) {
      const Result<LeadingValue> read = read_one(prefix);
      ASSERT_TRUE(!read && read.error().is_cut_short());
      // Asking for more than the rest of the file would leave a caller waiting for bytes that
      // never come, so the estimate may be too low but not too high.
      EXPECT_LE(read.error().bytes_needed(), file.size() - prefix.size()) << read.error().text();
    });
    for_each_damage(file, [&](Bytes damaged) {
      for (const bool columns : {false, true})
        (void)bjdata_read_all(damaged, {.ubjson = ubjson, .soa_columns = columns});
      expect_prefixes_agree(damaged, read_one);
    });
  }
}

}  // namespace
}  // namespace zop
