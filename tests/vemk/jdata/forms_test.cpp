// Chunked, sparse and enumerated arrays, and typed data that arrive from binary formats.
#include <gtest/gtest.h>

#include <cmath>

#include "support/json.h"
#include "vemk/jdata/jdata.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

// Gives back either the decoded tree as JSON text or the text of the error, so one string column
// in the case tables can hold both outcomes. An error whose wording changes fails its case just as
// a wrong value does.
std::string decoded_json(std::string_view json, const JdataDecodeOptions& options = {}) {
  const Result<Value> decoded = jdata_decode_tree(from_json(json), options);
  return decoded ? to_json(*decoded) : decoded.error().text();
}

// Runs with the default options and compares text, so the element type of a decoded array does not
// show here: a 2 prints the same from int16 as from uint8. The input is streamed into the message
// to tell which case of a table failed.
void expect_decodes(std::span<const std::pair<std::string_view, std::string_view>> cases) {
  for (const auto& [input, expected] : cases) EXPECT_EQ(decoded_json(input), expected) << input;
}

// Numbers the elements from 1 in storage order, which for a column-major array is not the order of
// its rows. Double and Int16 are the types that get values; an array of another type stays zero,
// so a test that needs one has to add a branch below.
NdArray counting(ElementType type, Dims dims, bool column_major = false, bool complex = false) {
  NdArray array = *ndarray_zeroed(type, std::move(dims), {.column_major = column_major, .complex = complex});
  const size_t width = element_width(type);
  const MutableBytes bytes = array.storage.mutable_bytes();
  // The count comes from the bytes and not from the dims, so both parts of a complex element get a
  // number: two complex doubles take 32 bytes, 32 / 8 is 4 scalars, and the elements become 1+2i
  // and 3+4i.
  for (size_t i = 0; i < bytes.size() / width; ++i) {
    const double value = static_cast<double>(i + 1);
    if (type == ElementType::Double) {
      store_le(&bytes[i * width], value);
    } else if (type == ElementType::Int16) {
      store_le(&bytes[i * width], static_cast<int16_t>(i + 1));
    }
  }
  return array;
}

// Adds a member whose value JSON text cannot spell, such as a typed array, to an annotation that
// is otherwise written as text. The text must be an object, and the member lands after those it
// already has.
Value annotation(std::string_view json, std::string_view member, Value value) {
  Value object = from_json(json);
  object_push_entry(object.object(), String(member), std::move(value));
  return object;
}

/// The elements, both parts of complex ones, in row-major order.
std::vector<double> elements(const Value& value) {
  // The value must hold a typed array. Reordering comes first because the storage is read straight
  // through below, where a column-major array would give its columns.
  const NdArray rows = ndarray_to_order(value.ndarray(), false);
  std::vector<double> out;
  const size_t scalars = rows.bytes().size() / element_width(rows.element_type);
  // Seen as a flat real vector, the storage has one index per scalar, so a complex element 5+0i is
  // read as 5 at index 0 and 0 at index 1.
  const NdArray real = ndarray_vector(rows.element_type, clone_storage(rows.storage));
  for (size_t i = 0; i < scalars; ++i) out.push_back(ndarray_get_f64(real, i));
  return out;
}

// Entries of _ArrayZipData_ may be payloads or constants, and both kinds may stand in one list. A
// null takes the fill value, true counts as 1, and a fill value that is not a number, here "x",
// gives 0.
TEST(JdataChunks, DecodesEveryKindOfEntry) {
  // A one-entry shape cuts the flattened elements, so chunks of 2 run across the rows of a 2 x 3
  // array. With one extent per dimension the chunks at the edges shrink: 3 x 3 cut by 2 x 2 lists
  // 1 2 4 5, then 3 6, then 7 8, then 9. In column-major order a 2 x 1 chunk is one column, so
  // [1,2] fills the first column. An array without elements needs an empty list, while 4 elements
  // in chunks of 2 need exactly 2 entries, and 3 are refused.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2,3],"_ArrayChunks_":[2],"_ArrayZipType_":"identity",
           "_ArrayZipData_":[[1,2],[3,4],[5,6]]})",
       "[[1,2,3],[4,5,6]]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3,3],"_ArrayChunks_":[2,2],"_ArrayZipType_":"identity",
           "_ArrayZipData_":[[1,2,4,5],[3,6],[7,8],[9]]})",
       "[[1,2,3],[4,5,6],[7,8,9]]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2,3],"_ArrayOrder_":"F","_ArrayChunks_":[2,1],"_ArrayZipType_":"identity",
           "_ArrayZipData_":[[1,2],[3,4],[5,6]]})",
       "[[1,3,5],[2,4,6]]"},
      {R"({"_ArrayType_":"int16","_ArraySize_":[6],"_ArrayChunks_":[2],"_ArrayFillValue_":7,"_ArrayZipType_":"zlib",
           "_ArrayZipData_":[null,true,2.0]})",
       "[7,7,1,1,2,2]"},
      {R"({"_ArrayType_":"int16","_ArraySize_":[4],"_ArrayChunks_":[2],"_ArrayFillValue_":"x","_ArrayZipType_":"zlib",
           "_ArrayZipData_":[null,5]})",
       "[0,0,5,5]"},
      // A big-endian payload is swapped, and constants, which are numbers already, are not.
      {R"({"_ArrayType_":"int16","_ArraySize_":[4],"_ArrayChunks_":[2],"_ArrayZipEndian_":"big",
           "_ArrayZipType_":"identity","_ArrayZipData_":[[0,1,0,2],3]})",
       "[1,2,3,3]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[0,4],"_ArrayChunks_":[2,2],"_ArrayZipType_":"zlib","_ArrayZipData_":[]})",
       "[]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[4],"_ArrayChunks_":[2],"_ArrayZipType_":"zlib","_ArrayZipData_":[1,2,3]})",
       "jdata: the number of chunks does not match _ArrayChunks_"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[4],"_ArrayChunks_":[2],"_ArrayZipType_":"zlib","_ArrayZipData_":[1,"AAAA"]})",
       "jdata: a chunk could not be decoded"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[4,4],"_ArrayChunks_":[0,2],"_ArrayZipType_":"zlib","_ArrayZipData_":[]})",
       "_ArrayChunks_ holds a zero"},
  };
  expect_decodes(cases);
}

TEST(JdataChunks, ConstantsOfComplexArraysFillTheRightPlanes) {
  // Chunks of a 2 x 2 grid have a real and an imaginary plane; a one-entry shape cuts both planes as one run.
  const Value planes = *jdata_decode_tree(from_json(
      R"({"_ArrayType_":"double","_ArraySize_":[2,2],"_ArrayIsComplex_":true,"_ArrayChunks_":[1,2],
          "_ArrayZipType_":"zlib","_ArrayZipData_":[5,-0.0]})"));
  // Each chunk is one row, and its constant goes to the real plane while the imaginary one stays
  // zero. Row 0 is 5+0i twice and row 1 is -0.0+0i twice, listed here part by part.
  EXPECT_EQ(elements(planes), (std::vector<double>{5, 0, 5, 0, -0.0, 0, -0.0, 0}));
  // Comparing doubles with == takes -0.0 and 0.0 as equal, so the vectors above match even if the
  // sign is lost. Index 4 is the real part of the first element of row 1.
  EXPECT_TRUE(std::signbit(elements(planes)[4]));
  const Value flat = *jdata_decode_tree(from_json(
      R"({"_ArrayType_":"double","_ArraySize_":[2,2],"_ArrayIsComplex_":true,"_ArrayChunks_":[4],
          "_ArrayZipType_":"zlib","_ArrayZipData_":[5,-0.0]})"));
  const std::vector<double> values = elements(flat);
  // The 2 x 2 array has 8 scalars, 4 real ones followed by 4 imaginary ones. Chunks of 4 therefore
  // put 5 in every real part and -0.0 in every imaginary part.
  EXPECT_EQ(values, (std::vector<double>{5, -0.0, 5, -0.0, 5, -0.0, 5, -0.0}));
  EXPECT_TRUE(std::signbit(values[1]));
}

// Binary formats can deliver _ArrayZipData_ as a typed array, or as a list with typed arrays in
// it, where JSON would give plain numbers and strings. The annotation has 4 elements in chunks of
// 2, so two entries are expected in each case.
TEST(JdataChunks, TypedEntriesFromBinaryFormats) {
  const std::string_view head =
      R"({"_ArrayType_":"int32","_ArraySize_":[4],"_ArrayChunks_":[2],"_ArrayZipType_":"zlib"})";
  // Constants that a writer packed into one typed array still list chunks.
  EXPECT_EQ(to_json(*jdata_decode_tree(
                annotation(head, "_ArrayZipData_", value_from_ndarray(counting(ElementType::Int16, {2}))))),
            "[1,1,2,2]");
  // Bytes are the delicate case, since a uint8 array could also be taken for a compressed payload.
  // Here its two elements count as two constants, 9 for the first chunk and 4 for the second.
  NdArray bytes = *ndarray_zeroed(ElementType::Uint8, {2});
  bytes.storage.mutable_bytes()[0] = 9;
  bytes.storage.mutable_bytes()[1] = 4;
  EXPECT_EQ(to_json(*jdata_decode_tree(annotation(head, "_ArrayZipData_", value_from_ndarray(std::move(bytes))))),
            "[9,9,4,4]");
  // An uncompressed chunk holds its elements in a type of its own.
  Array entries{value_from_ndarray(counting(ElementType::Double, {2})), Value::from_i64(0)};
  // The first entry is taken as the elements 1 and 2 themselves although the annotation names
  // zlib, and they are converted from double to int32. The plain 0 after it is a constant for the
  // second chunk.
  EXPECT_EQ(to_json(*jdata_decode_tree(annotation(head, "_ArrayZipData_", Value(entries)))), "[1,2,0,0]");
  // Three elements do not fit a chunk of two. The whole decode fails; the surplus element is not
  // dropped.
  Array short_entries{value_from_ndarray(counting(ElementType::Double, {3})), Value::from_i64(0)};
  EXPECT_EQ(jdata_decode_tree(annotation(head, "_ArrayZipData_", Value(short_entries))).error().text(),
            "jdata: a chunk could not be decoded");
}

TEST(JdataChunks, ManyLargeChunksDecodeOnSeveralThreads) {
  // 16 chunks of 1 MiB of doubles, each a different constant.
  std::string zip = "[";
  for (int i = 0; i < 16; ++i) zip += std::to_string(i) + ",";
  // The loop leaves a comma after the last number, and the closing bracket takes its place.
  zip.back() = ']';
  const Result<Value> decoded = jdata_decode_tree(from_json(
      R"({"_ArrayType_":"double","_ArraySize_":[16,131072],"_ArrayChunks_":[131072],"_ArrayZipType_":"zlib","_ArrayZipData_":)" +
      zip + "}"));
  // Stops the test here on an error, because the lines below dereference the result.
  ASSERT_TRUE(decoded) << decoded.error().text();
  const NdArray& array = decoded->ndarray();
  EXPECT_EQ(array.dims, (Dims{16, 131072}));
  // A chunk of 131072 elements is exactly one row, so row i must hold the constant i. One element
  // from inside each row is enough to show a chunk that landed in the wrong place.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(ndarray_get_f64(array, i * 131072 + 4321), static_cast<double>(i)) << i;
}

// Whatever layout comes in, the result is an annotation with three rows: row indices, column
// indices and values. Without _ArrayType_ the type becomes double.
TEST(JdataSparse, NormalizesEveryLayout) {
  // The triples [1,1,5] and [2,3,7] turn into [1,2], [1,3] and [5,7], and six numbers in one flat
  // list are read as the same two triples. A vector may leave out the index that is always 1: a 1
  // x 5 one gets its row indices put in front, a 5 x 1 one gets its column indices in second
  // place. Seven numbers cannot be split into three rows and are refused.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"_ArraySize_":[3,3],"_ArrayIsSparse_":true,"_ArrayData_":[[1,1,5],[2,3,7]]})",
       R"({"_ArrayType_":"double","_ArraySize_":[3,3],"_ArrayIsSparse_":true,"_ArrayData_":[[1,2],[1,3],[5,7]]})"},
      {R"({"_ArraySize_":[3,3],"_ArrayIsSparse_":true,"_ArrayData_":[[1,2],[1,3],[5,7]]})",
       R"({"_ArrayType_":"double","_ArraySize_":[3,3],"_ArrayIsSparse_":true,"_ArrayData_":[[1,2],[1,3],[5,7]]})"},
      {R"({"_ArraySize_":[3,3],"_ArrayIsSparse_":true,"_ArrayData_":[1,1,5,2,3,7]})",
       R"({"_ArrayType_":"double","_ArraySize_":[3,3],"_ArrayIsSparse_":true,"_ArrayData_":[[1,2],[1,3],[5,7]]})"},
      {R"({"_ArrayType_":"int8","_ArraySize_":[1,5],"_ArrayIsSparse_":true,"_ArrayData_":[[2,4],[9,8]]})",
       R"({"_ArrayType_":"int8","_ArraySize_":[1,5],"_ArrayIsSparse_":true,"_ArrayData_":[[1,1],[2,4],[9,8]]})"},
      {R"({"_ArraySize_":[5,1],"_ArrayIsSparse_":true,"_ArrayData_":[[2,4],[9,8]]})",
       R"({"_ArrayType_":"double","_ArraySize_":[5,1],"_ArrayIsSparse_":true,"_ArrayData_":[[2,4],[1,1],[9,8]]})"},
      {R"({"_ArraySize_":[5,1],"_ArrayIsSparse_":true,"_ArrayData_":[]})",
       R"({"_ArrayType_":"double","_ArraySize_":[5,1],"_ArrayIsSparse_":true,"_ArrayData_":[[],[]]})"},
      {R"({"_ArraySize_":[3,3],"_ArrayIsSparse_":true,"_ArrayData_":[1,2,3,4,5,6,7]})",
       "jdata: sparse array data do not have 3 rows"},
      {R"({"_ArraySize_":[2,2,2],"_ArrayIsSparse_":true,"_ArrayData_":[1,1,1]})", "jdata: a sparse array must be 2-D"},
      {R"({"_ArraySize_":[3,3],"_ArrayIsSparse_":true,"_ArrayZipType_":"zlib","_ArrayZipData_":"AA=="})",
       "jdata: a compressed sparse array needs a 2-element _ArrayZipSize_"},
  };
  expect_decodes(cases);
}

// Decoding fills in the index that a vector left out, so its output has one row more than its
// input. A second pass must recognise that the row is there already and not add another.
TEST(JdataSparse, AVectorReadsTheSameTwice) {
  // The complex input has three rows as well, but they are one index, the real parts and the
  // imaginary parts. The row count alone does not tell it from a real matrix with both indices.
  for (
      const std::string_view input :
      {R"({"_ArraySize_":[1,5],"_ArrayIsSparse_":true,"_ArrayData_":[[2,4],[9,8]]})",
       R"({"_ArraySize_":[5,1],"_ArrayIsSparse_":true,"_ArrayIsComplex_":true,"_ArrayData_":[[2,4,5],[9,8,7],[1,0,1]]})"}) {
    const Value once = *jdata_decode_tree(from_json(input));
    // The second pass is made on the tree itself and then on its JSON text, since a decoded tree
    // may hold typed arrays where parsed text has plain lists.
    EXPECT_EQ(to_json(*jdata_decode_tree(once)), to_json(once));
    EXPECT_EQ(decoded_json(to_json(once)), to_json(once));
  }
}

// Codes count from 1, and 0 stands for no label and gives null. A code of -1 is null when it is
// the whole _EnumValue_ but an error inside a list, and a fraction is cut off, so 2.9 picks the
// second label.
TEST(JdataEnum, MapsCodesToLabels) {
  // The labels take the shape and order of the codes: 1 2 1 2 1 2 in a 2 x 3 array gives rows a b
  // a and b a b, but in column-major order a a a and b b b. A value that is no code at all leaves
  // the object as it was. The int64 label is too large for a double to hold exactly, so it must
  // not pass through one.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":[1,2,0,2]})", R"(["a","b",null,"b"])"},
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":[1,2.9]})", R"(["a","b"])"},
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":-1})", "[null]"},
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":1})", R"(["a"])"},
      {R"({"_EnumKey_":"x","_EnumValue_":[1,1]})", R"(["x","x"])"},
      {R"({"_EnumKey_":["a"],"_EnumValue_":"s"})", R"({"_EnumKey_":["a"],"_EnumValue_":"s"})"},
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":[-1]})", "jdata: _EnumValue_ holds a value that is not a code"},
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":[3]})", "jdata: an _EnumValue_ code beyond _EnumKey_"},
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":{"_ArrayType_":"uint8","_ArraySize_":[2,3],"_ArrayData_":[1,2,1,2,1,2]}})",
       R"([["a","b","a"],["b","a","b"]])"},
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":{"_ArrayType_":"uint8","_ArraySize_":[2,3],"_ArrayOrder_":"F",
           "_ArrayData_":[1,2,1,2,1,2]}})",
       R"([["a","a","a"],["b","b","b"]])"},
      {R"({"_EnumKey_":["a","b"],"_EnumValue_":{"_ArrayType_":"uint8","_ArraySize_":[2,1,3],"_ArrayData_":[1,2,1,2,1,2]}})",
       R"([[["a","b","a"]],[["b","a","b"]]])"},
      {R"({"_EnumKey_":{"_ByteStream_":"YWLp"},"_EnumValue_":[3,1]})", R"(["é","a"])"},
      {R"({"_EnumKey_":{"_ArrayType_":"int64","_ArraySize_":[1],"_ArrayData_":[9007199254740993]},"_EnumValue_":[1]})",
       "[9007199254740993]"},
      // Codes without elements still cost a row each; here the array's constructor refuses them first.
      {R"({"_EnumKey_":["a"],"_EnumValue_":{"_ArrayType_":"uint8","_ArraySize_":[33554432,0],"_ArrayData_":[]}})",
       "the array is too large"},
      {R"({"_ArrayType_":"char","_ArraySize_":[33554432,0],"_ArrayData_":[]})",
       "jdata: array dimensions are too large"},
  };
  expect_decodes(cases);
}

// The enum has a text in place of codes, so the decoder declines it and keeps the object. Its
// other members must still be decoded, which the array at the bottom shows by turning into [1].
TEST(JdataEnum, ADeclinedEnumIsWalkedOnce) {
  // Each level would double the work if its members were walked again after the decoder declined.
  std::string nested = R"({"_ArraySize_":[1],"_ArrayData_":[1]})";
  std::string expected = "[1]";
  // With 48 levels, doubling at each would mean 2^48 visits to the innermost array, and the test
  // would never end in practice.
  for (int i = 0; i < 48; ++i) {
    nested = R"({"_EnumKey_":[],"_EnumValue_":"no","n":)" + nested + "}";
    expected = R"({"_EnumKey_":[],"_EnumValue_":"no","n":)" + expected + "}";
  }
  EXPECT_EQ(decoded_json(nested), expected);
}

// When the dimensions match, the typed array's own order decides where an element belongs,
// whatever the annotation says about order. The stored numbers may be converted or laid out anew,
// but the rows must not change.
TEST(JdataTypedData, KeepTheirElementsWhateverTheirTypeAndOrder) {
  // A column-major 2 x 3 array of 1 to 6 in storage order: its rows are 1 3 5 and 2 4 6.
  const Value columns = value_from_ndarray(counting(ElementType::Int16, {2, 3}, true));
  // With int16 the elements already have the annotated type; the other two need a conversion.
  for (const std::string_view type : {"int16", "int32", "double"}) {
    for (const std::string_view order : {"", R"(,"_ArrayOrder_":"c")"}) {
      for (const uint8_t output_order : {0, 1}) {
        const std::string head =
            R"({"_ArrayType_":")" + std::string(type) + R"(","_ArraySize_":[2,3])" + std::string(order) + "}";
        const Result<Value> decoded =
            jdata_decode_tree(annotation(head, "_ArrayData_", columns), {.output_order = output_order});
        EXPECT_EQ(to_json(*decoded), "[[1,3,5],[2,4,6]]") << type << order << int{output_order};
      }
    }
  }
  // Other dimensions take the elements in row-major order.
  EXPECT_EQ(
      to_json(*jdata_decode_tree(annotation(R"({"_ArrayType_":"int32","_ArraySize_":[3,2]})", "_ArrayData_", columns))),
      "[[1,3],[5,2],[4,6]]");
}

// A typed array that is complex already keeps its pairs, while a real one with an extra dimension
// of 2 is read as a real plane and an imaginary one. The int16 rows 1 2 and 3 4 thus become 1+3i
// and 2+4i.
TEST(JdataTypedData, ComplexDataKeepTheirParts) {
  const Value pairs = value_from_ndarray(counting(ElementType::Double, {2}, false, true));
  for (const std::string_view type : {"double", "single"}) {
    const std::string head = R"({"_ArrayType_":")" + std::string(type) + R"(","_ArraySize_":[2],"_ArrayIsComplex_":1})";
    EXPECT_EQ(elements(*jdata_decode_tree(annotation(head, "_ArrayData_", pairs))), (std::vector<double>{1, 2, 3, 4}));
  }
  // A real array that lists both planes.
  EXPECT_EQ(elements(*jdata_decode_tree(annotation(R"({"_ArraySize_":[2],"_ArrayIsComplex_":[1]})", "_ArrayData_",
                                                   value_from_ndarray(counting(ElementType::Int16, {2, 2}))))),
            (std::vector<double>{1, 3, 2, 4}));
}

// A size of 0 gives an empty array even though two numbers are listed.
TEST(JdataRange, AllocatesBeforeItCounts) {
  EXPECT_EQ(decoded_json(R"({"_ArrayType_":"int8","_ArraySize_":[2],"_ArrayShape_":"range","_ArrayData_":[3,-2]})"),
            "[3,-2]");
  EXPECT_EQ(decoded_json(R"({"_ArraySize_":[0],"_ArrayShape_":"range","_ArrayData_":[3,4]})"), "[]");
  // The product is 2^28 * 2^28 = 2^56 elements, and at 8 bytes each that is the 2^59 bytes in the
  // message. The allocation has to be refused before the first element is computed, or the loop
  // would run practically forever.
  EXPECT_EQ(decoded_json(R"({"_ArraySize_":[268435456,268435456],"_ArrayShape_":"range","_ArrayData_":[0,1]})"),
            "an allocation of 576460752303423488 bytes is beyond what this process can get");
}

}  // namespace
}  // namespace zop
