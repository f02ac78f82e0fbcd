/*
 * Writes values as BJData or UBJSON and compares the bytes with a spelled expectation. Most inputs
 * are themselves parsed from a spelling, so these tests rely on the reader, and expect_unchanged
 * demands that reading and writing give back the same bytes. Further tests cover padding, the
 * chunk index, the ranges reported for each path, and lists of records that are written as a
 * structure of arrays or declined. Random values, very deep ones and a pass through Python close
 * the circle.
 */
#include "vemk/bjdata/writer.h"

#include "support/codec_testing.h"
#include "support/depth.h"
#include "support/json.h"
#include "support/random_values.h"
#include "support/typed_arrays.h"
#include "support/value_text.h"
#include "vemk/bjdata/reader.h"

namespace zop {
namespace {

using enum ElementType;

/// BJData is the shortest notation for values with types.
Value parsed(std::string_view spelling) { return bjdata_read_all(from_spelled(spelling)).value(); }

// The expected string plays two parts: for a successful write it is a spelling, brought to its
// normal form before the comparison, and for a failed one it is the message itself.
void expect_written(const BjdataWriteOptions& options, std::initializer_list<std::pair<Value, std::string>> cases) {
  for (const auto& [value, expected] : cases) {
    const Result<ByteBuffer> written = bjdata_write_one(value, options);
    EXPECT_EQ(written_text(written), written ? spelled(from_spelled(expected)) : expected) << value_text(value);
  }
}

void expect_unchanged(const BjdataWriteOptions& options, std::initializer_list<std::string> spellings) {
  for (const std::string& spelling : spellings) expect_written(options, {{parsed(spelling), spelling}});
}

const char* const TWO_TO_THE_63 = "M 00 00 00 00 00 00 00 80";

TEST(BjdataWriter, Values) {
  expect_unchanged(
      {}, {"[ZTFCaSU 01 e9SU 00HU 0212]", "[i ffu 01 02B 07h 00 3ed 00 00 c0 3f]", "[U 01]", "[]", "{}",
           "{U 01aU 01U 01aU 02}", "Su 2c 01" + std::string(300, 'x'), "EU 05U 02ab", "EM ff ff ff ff ff ff ff ffU 00",
           "[$U#U 00", "[$C#[$U#U 02 01 02ab", "[$U#[[$U#U 02 02 02]abcd", "[$U#[$u#U 02 00 00 2c 01"});
  // By default a list of two numbers of one type becomes a typed array, while a list of one stays
  // as it is. Logical arrays have no typed form and are written as nested lists in row order: the
  // column-major 1,1,0,0 has the columns (1,1) and (0,0), hence the rows TF and TF.
  expect_written({}, {{parsed("[I 01 00I 02 00]"), "[$I#U 02 01 00 02 00"},
                      {Value::from_f64(0, Logical), "U 00"},
                      {parsed("[$U#[[U 01U 02]]ab"), "[$U#[$U#U 02 01 02ab"},
                      {typed_array<int8_t>(Int8, {}, {7}), "[$i#[$U#U 00 07"},
                      {typed_array<uint8_t>(Logical, {}, {1}), "[T]"},
                      {typed_array<uint8_t>(Logical, {2, 2}, {1, 1, 0, 0}, {.column_major = true}), "[[TF][TF]]"},
                      {typed_array<int8_t>(Int8, {1}, {1, 2}, {.complex = true}),
                       "bjdata: complex arrays have no plain BJData form; encode them as JData first"}});
  // A minimum length of 0 turns packing off instead of packing everything. Without column-major
  // output the stored abcd is rearranged into the rows ac and bd.
  expect_written({.typed_array_min_len = 0, .keep_column_major = false, .typed_objects = true},
                 {{parsed("[U 01U 02]"), "[U 01U 02]"},
                  {parsed("{U 01aU 01U 01bU 02}"), "{$U#U 02U 01a 01U 01b 02"},
                  {parsed("[$U#[[U 02U 02]]abcd"), "[$U#[$U#U 02 02 02acbd"}});
}

TEST(BjdataWriter, Ubjson) {
  // UBJSON lacks uint16, half and byte, so these widen to int32, single and uint8. Numbers from
  // 2^63 up become decimal text. A typed array that holds one such number falls back to a plain
  // list, in which the other elements keep their int64 form. Multidimensional arrays become nested
  // rows.
  expect_written({.ubjson = true},
                 {{parsed("[u 07 00h 00 3eB 01]"), "[l 00 00 00 07d 3f c0 00 00U 01]"},
                  {String(std::string(300, 'x')), "SI 01 2c" + std::string(300, 'x')},
                  {parsed(TWO_TO_THE_63), "HU 139223372036854775808"},
                  {parsed("[$u#U 01 01 00"), "[$l#U 01 00 00 00 01"},
                  {parsed("[$I#[[U 02U 02]] 01 00 02 00 03 00 04 00"), "[[$I#U 02 00 01 00 03[$I#U 02 00 02 00 04]"},
                  {parsed("[$C#[U 02U 01]ab"), "[[Ca][Cb]]"},
                  {typed_array<uint64_t>(Uint64, {2}, {1, uint64_t{1} << 63}),
                   "[L 00 00 00 00 00 00 00 01HU 139223372036854775808]"},
                  {from_json(R"([{"a":true},{"a":true}])"), "[{U 01aT}{U 01aT}]"},
                  {parsed("EU 05U 00"), "ubjson: extension values have no UBJSON form"}});
}

TEST(BjdataWriter, Narrowing) {
  // Whole-number floats turn into the smallest integer that fits, and -0.0 loses its sign. For an
  // array one type must hold all elements: -1 rules out uint8 and 128 rules out int8, which leaves
  // int16. A one-element array shrinks to a scalar. Whole numbers beyond 64 bits become decimal
  // text; -1e19 has 21 characters with its sign, the length 0x15.
  expect_written({.narrow_numbers = true},
                 {{Array{Value::from_i64(300), Value::from_f64(-0.0), Value::from_i64(-128), Value::from_f64(-200)},
                   "[u 2c 01U 00i 80I 38 ff]"},
                  {Value::from_f64(1.5, Single), "d 00 00 c0 3f"},
                  {Value::from_f64(1e20), "HU 15100000000000000000000"},
                  {Value::from_f64(-1e19), "HU 15-10000000000000000000"},
                  {typed_array<double>(Double, {2}, {1, 300}), "[$u#U 02 01 00 2c 01"},
                  {typed_array<int32_t>(Int32, {2}, {-1, 128}), "[$I#U 02 ff ff 80 00"},
                  {typed_array<float>(Single, {2}, {1.5, 0}), "[$d#U 02 00 00 c0 3f 00 00 00 00"},
                  {typed_array<uint8_t>(Logical, {2}, {1, 0}), "[$U#U 02 01 00"},
                  {typed_array<int64_t>(Int64, {1}, {7}), "U 07"},
                  {typed_array<double>(Double, {0}, {}), "[$D#U 00"}});
  expect_written({.ubjson = true, .narrow_numbers = true},
                 {{Value::from_i64(40000), "l 00 00 9c 40"}, {parsed(TWO_TO_THE_63), "HU 139223372036854775808"}});
}

TEST(BjdataWriter, Alignment) {
  // Padding puts the payload, not the header, on a multiple of 8: two no-ops and the six header
  // bytes end at offset 8. In an object the no-ops must come before the key, because one between a
  // key and its value is an error. Empty arrays get none, and the member _x_ is left with its
  // payload at offset 12.
  expect_unchanged({.alignment = 8},
                   {"NN[$U#U 01x", "[N[$U#U 01x]", "NN[$U#[[$U#U 02 02 02]abcd", "[$U#U 00", "{NNNNNU 02__[$U#U 01x}",
                    "{U 03_x_[$U#U 01x}", "{NNNNU 0b_ArrayData_[$U#U 01x}"});
}

TEST(BjdataWriter, ChunkIndex) {
  const auto chunked = [](Value first, Value second) -> Value {
    // The three zeros are placeholders for two chunk starts and one end. The writer puts the real
    // offsets there, and index_of reads them back as the first entry.
    return ObjectMap{{"_ArrayChunkIndex_", typed_array<uint64_t>(Uint64, {3}, {0, 0, 0})},
                     {"_ArrayZipData_", Array{first, second}}};
  };
  const auto index_of = [](const Value& value, const BjdataWriteOptions& options) {
    return value_text(bjdata_read_all(*bjdata_write_one(value, options))->object()[0].value);
  };
  const Value plain = chunked(parsed("[$U#U 03abc"), parsed("[$U#U 05abcde"));
  // Offsets count from the opening bracket of the chunk list, so the first chunk is at 1. The
  // chunks take 6 + 3 = 9 and 6 + 5 = 11 bytes, and 7 spare bytes follow each: 1 + 16 = 17 and 17
  // + 18 = 35. A divisor of 1 raises the spare room to 71.
  EXPECT_EQ(index_of(plain, {}), "uint64[3](1,17,35)");
  EXPECT_EQ(index_of(plain, {.chunk_slack_divisor = 1}), "uint64[3](1,81,163)");
  // The inner object takes 2 bytes for its braces, 35 for its keys, 30 for its index and 36 for its chunks.
  EXPECT_EQ(index_of(chunked(plain, Value()), {}), "uint64[3](1,104,105)");
}

TEST(BjdataWriter, Ranges) {
  const auto ranges = [](const Value& value) {
    const RangedDocument document = bjdata_write_with_ranges(value, {.alignment = 8}).value();
    std::string text;
    for (const PathRange& range : document.ranges)
      text += fmt::format("{}@{}+{} ", range.path, range.offset, range.length);
    return text;
  };
  // Offsets count from one, and a container is listed after its members. The array a begins at
  // byte 5, behind the brace and its three-byte key. Object members are listed even when they are
  // scalars, list elements when they are containers. Padding is not part of a range: the lone
  // array starts at 3, behind two no-ops.
  EXPECT_EQ(ranges(parsed("{U 01a[T]U 01bZ}")), "$.a@5+3 $.b@11+1 $@1+12 ");
  EXPECT_EQ(ranges(parsed("[Z[$U#U 01x[T]]")), "$[1]@3+7 $[2]@10+3 $@1+13 ");
  EXPECT_EQ(ranges(parsed("[$U#U 01x")), "$@3+7 ");
  EXPECT_EQ(ranges(Array{ObjectMap{{"_ArrayData_", String(std::string(4092, 'x'))}}}),
            "$[0]._ArrayData_@16+4096 $[0]@2+4111 $@1+4113 ");
}

/// Records with the one member "a", whose values are those in the spelling of an array.
Value records_of(std::string_view spelling) {
  const Value values = parsed(spelling);
  Array records;
  for (const Value& value : values.array()) records.push_back(ObjectMap{{"a", value}});
  return records;
}

TEST(SoaWriter, FieldForms) {
  const std::string long_text(256, 'x');
  // The field's type must hold all its values, so 1 and 300 share an int16. Strings of similar
  // length are padded with zeros to the longest, repeated ones go into a dictionary, and others
  // get an offset table. A string that contains a zero byte cannot take the padded form, since
  // reading stops at the first zero. In the long case the last offset is 256, which needs uint16.
  expect_written({}, {
                         {records_of("[TF]"), "{${U 01aT}#U 02TF"},
                         {records_of("[U 01u 2c 01]"), "{${U 01aI}#U 02 01 00 2c 01"},
                         {records_of("[i ffU 64]"), "{${U 01ai}#U 02 ff 64"},
                         {records_of("[B 01B ff]"), "{${U 01aB}#U 02 01 ff"},
                         {records_of("[[$U#U 01 01i 02]"), "{${U 01aU}#U 02 01 02"},
                         {records_of("[[$U#U 02ab[$U#U 02cd]"), "{${U 01a[UU]}#U 02acbd"},
                         {records_of("[CxSU 02yz]"), "{${U 01aSU 02}#U 02x 00yz"},
                         {records_of("[CxCxCyCx]"), "{${U 01a[$S#U 02U 01xU 01y}#U 04 00 00 01 00"},
                         {records_of("[CxSU 02 00y]"), "{${U 01a[$U]}#U 02 00 01 00 01 03x 00y"},
                         {records_of("[SU 00Su 00 01" + long_text + "]"),
                          "{${U 01a[$u]}#U 02 00 00 01 00 00 00 00 00 00 01" + long_text},
                         {Array{records_of("[TF]"), records_of("[FF]")}, "{${U 01aT}#[U 02U 02]TFFF"},
                     });
  expect_written({.soa_dictionary_ratio = 0}, {{records_of("[CxCx]"), "{${U 01a[$U]}#U 02 00 01 00 01 02xx"}});

  const Value points = records_of("[{U 01xU 01U 01y[$U#U 02ab}{U 01xU 02U 01y[$U#U 02cd}]");
  expect_written({}, {{points, "{${U 01a{U 01xUU 01y[UU]}}#U 02 01 02acbd"}});
  // In row mode each record's x stands next to its own y, giving 01ab and 02cd; the column form
  // above splits y into its elements, acbd.
  expect_written({.soa_mode = SoaMode::Rows}, {{points, "[${U 01a{U 01xUU 01y[UU]}}#U 02 01ab 02cd"}});
}

// Records are packed only if nothing is lost. Nulls among values, differing keys or lengths, and
// mixes that no single type holds, such as -1 with 2^63, must leave a plain list of objects that
// reads back the same.
TEST(SoaWriter, DeclinesWhatItCannotKeep) {
  const Value logical = Value::from_f64(0, Logical);
  for (const Value& value : std::initializer_list<Value>{
           records_of("[U 01Z]"), records_of("[ZT]"), records_of("[TZ]"), records_of("[CaU 01]"),
           records_of("[U 01d 00 00 c0 3f]"), records_of(std::string("[i ff") + TWO_TO_THE_63 + "]"),
           records_of("[[T][T]]"), records_of("[{}{}]"), records_of("[{U 01xT}{U 01yT}]"),
           records_of("[[$U#U 02ab[$U#U 03abc]"), records_of("[[$U#U 01xu 00 01]"),
           Array{ObjectMap{{"a", logical}}, ObjectMap{{"a", logical}}},
           Array{records_of("[TF]"), records_of("[TFT]")}}) {
    const std::string written = written_text(bjdata_write_one(value));
    EXPECT_TRUE(written.starts_with("[{")) << written;
    EXPECT_EQ(value_text(bjdata_read_all(from_spelled(written))), value_text(value));
  }
}

TEST(BjdataWriter, RandomValuesReadBack) {
  for (const BjdataWriteOptions& options :
       {BjdataWriteOptions{}, {.alignment = 16, .soa_mode = SoaMode::Rows, .typed_objects = true}, {.ubjson = true}}) {
    RandomValues values({.sized_numbers = true,
                         .odd_floats = true,
                         .raw_bytes = true,
                         .bignums = true,
                         .extensions = !options.ubjson,
                         .typed_arrays = true});
    for (int i = 0; i < 1500; ++i) {
      const Value value = values.next();
      std::string expected = value_text(value, Detail::Content);
      std::string actual =
          value_text(bjdata_read_all(*bjdata_write_one(value, options), {.ubjson = options.ubjson}), Detail::Content);
      // UBJSON has only big numbers for the upper half of uint64.
      for (std::string* text : {&expected, &actual}) {
        // This drops the letters and brackets of big(...) from both texts, so that big(N) equals
        // N. Strings lose the same characters on both sides, so they still compare.
        if (options.ubjson) std::erase_if(*text, [](char c) { return std::string_view("big()").contains(c); });
      }
      ASSERT_EQ(actual, expected);
    }
  }
}

TEST(BjdataWriter, TakesAnyDepth) {
  ZOP_DEEP_TEST();
  const size_t depth = 100'000;
  // Each level costs an opening and a closing byte, and the innermost value takes one more.
  EXPECT_EQ(bjdata_write_one(nested_value(depth, ValueKind::Array))->size(), 2 * depth + 1);
  const Value record = nested_value(depth, ValueKind::Object, Value::from_bool(true));
  // Two equal records nested this deeply must still become one schema, followed by the count 2 and
  // one logical per record.
  EXPECT_TRUE(bjdata_write_one(Array{record, record})->text().ends_with(std::string_view("}#U\2TT")));
}

TEST(BjdataWriter, PythonReadsAndWritesTheSameUbjson) {
  RandomValues values;
  Array all;
  while (all.size() < 300) all.push_back(values.next());
  // Without no_bytes the Python package would turn uint8 arrays into bytes objects, which do not
  // come back as lists of numbers.
  const ByteBuffer rewritten =
      pipe_through_python("ubjson", "ubjson.dumpb(ubjson.loadb(data, no_bytes=True), container_count=True)",
                          *bjdata_write_one(all, {.ubjson = true}));
  EXPECT_EQ(value_text(bjdata_read_all(rewritten, {.ubjson = true}), Detail::Content),
            value_text(all, Detail::Content));
}

}  // namespace
}  // namespace zop
