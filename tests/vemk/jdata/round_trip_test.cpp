// What zop writes, zop reads back equal: typed arrays of every kind through every format and every method.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/json.h"
#include "support/typed_arrays.h"
#include "vemk/api/read.h"
#include "vemk/api/write.h"
#include "vemk/jdata/encode.h"
#include "vemk/jdata/jdata.h"

namespace zop {
namespace {

// NaN is unequal to itself, so samples that hold it can't be compared element by element with ==.
// The tests compare texts instead.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The name serves the failure messages; no test depends on it.
struct Sample {
  std::string name;
  Value value;
};

// Takes scalars and not elements: a complex layout shifts the count right by one, so 6 floats make
// 3 complex elements. The list must then have an even length, or the dims would leave its last
// number out.
template <class T>
Value vector_of(ElementType type, std::initializer_list<T> elements, NdLayout layout = {}) {
  const size_t count = elements.size() >> layout.complex;
  return typed_array<T>(type, {count}, elements, layout);
}

/// Arrays of two dimensions and more, for chunk shapes of several extents.
std::vector<Sample> matrices() {
  // Column-major samples list their data in storage order: 1 4 2 5 3 6 with dims 2 x 3 has the
  // rows 1 2 3 and 4 5 6. In chunks of 1 x 2 the negative zeros make one chunk of equal elements
  // and one of mixed ones.
  return {
      {"3-d", typed_array<int16_t>(ElementType::Int16, {2, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"column-major", typed_array<uint32_t>(ElementType::Uint32, {2, 3}, {1, 4, 2, 5, 3, 6}, {.column_major = true})},
      {"column-major 3-d",
       typed_array<double>(ElementType::Double, {2, 2, 2}, {1, 5, 3, 7, 2, 6, 4, 8}, {.column_major = true})},
      {"empty", typed_array<double>(ElementType::Double, {0, 3}, {})},
      {"complex matrix",
       typed_array<double>(ElementType::Double, {2, 2}, {1, -1, 2, -2, 3, -3, 4, -4}, {.complex = true})},
      {"negative zeros", typed_array<double>(ElementType::Double, {2, 2}, {-0.0, -0.0, -0.0, 1})},
  };
}

std::vector<Sample> samples() {
  // The values sit at the limits of their types, and the 64-bit ones include integers such as 2^53
  // + 1 that a double would round. Half elements are given as their raw 16 bits.
  std::vector<Sample> all = {
      {"int8", vector_of<int8_t>(ElementType::Int8, {-128, 0, 127, 5})},
      {"uint8", vector_of<uint8_t>(ElementType::Uint8, {0, 255, 7})},
      {"int16", vector_of<int16_t>(ElementType::Int16, {-32768, 32767, 1})},
      {"uint16", vector_of<uint16_t>(ElementType::Uint16, {65535, 0, 300})},
      {"int32", vector_of<int32_t>(ElementType::Int32, {INT32_MIN, INT32_MAX, -1})},
      {"uint32", vector_of<uint32_t>(ElementType::Uint32, {UINT32_MAX, 0, 70000})},
      {"int64", vector_of<int64_t>(ElementType::Int64, {INT64_MIN, INT64_MAX, (int64_t{1} << 53) + 1})},
      {"uint64", vector_of<uint64_t>(ElementType::Uint64, {UINT64_MAX, 0, (uint64_t{1} << 63) + 3})},
      {"half", vector_of<uint16_t>(ElementType::Half, {0x3C00, 0xC000, 0x7BFF, 0x0001, 0xFC00})},
      {"single", vector_of<float>(ElementType::Single, {1.5f, -2.0f, 3.4e38f, 1e-45f, float(INF)})},
      {"double", vector_of<double>(ElementType::Double, {0.1, -1e-300, 1e308, 5e-324, NaN, -INF})},
      {"logical", vector_of<uint8_t>(ElementType::Logical, {1, 0, 1})},
      {"byte", vector_of<uint8_t>(ElementType::Byte, {0, 200, 255})},
      {"complex single", vector_of<float>(ElementType::Single, {1, -1, 2.5f, 0, -7.25f, 3}, {.complex = true})},
      {"complex double", vector_of<double>(ElementType::Double, {0.1, NaN, INF, 2}, {.complex = true})},
      {"complex int16", vector_of<int16_t>(ElementType::Int16, {1, -2, 3, -4}, {.complex = true})},
      {"empty", typed_array<double>(ElementType::Double, {0, 3}, {})},
      {"empty vector", typed_array<int32_t>(ElementType::Int32, {0}, {})},
      {"3-d", typed_array<int16_t>(ElementType::Int16, {2, 3, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"column-major", typed_array<uint32_t>(ElementType::Uint32, {2, 3}, {1, 4, 2, 5, 3, 6}, {.column_major = true})},
      {"nested", from_json(R"({"a":[1,"x"],"b":null})")},
  };
  // Several arrays in one tree go through the parallel walk.
  Array several;
  // Copies the values collected so far. The new sample is added after the loop, since growing the
  // vector inside it would invalidate the reference being read.
  for (const Sample& sample : all) several.push_back(sample.value);
  all.push_back({"several", Value(std::move(several))});
  // A decoded sparse matrix is an annotation that stays as it is.
  all.push_back({"sparse", jdata_decode_tree(from_json(R"({"_ArrayType_":"double","_ArraySize_":[3,3],
      "_ArrayIsSparse_":true,"_ArrayData_":[[0,2],[1,1],[2.5,-1]]})"))
                               .value()});
  return all;
}

/// A text that tells typed arrays apart by their type, shape and elements in row-major order.
std::string described(const Value& value) {
  // Plain JSON text would show an int16 array, a double array and a list of numbers alike, so a
  // lost type would go unnoticed. This text names the type, the complex flag and the dims. The
  // storage order is left out on purpose: an array that comes back row-major instead of
  // column-major still counts as equal.
  if (value.is_ndarray()) {
    const NdArray& array = value.ndarray();
    // The elements in row-major order, each complex one as its two parts.
    const NdArray rows = ndarray_to_order(array, false);
    // Viewed as a real vector, a complex array prints both parts of each element in one flat list,
    // so 1-1i and 2-2i give the scalars 1, -1, 2, -2.
    const Value scalars = value_from_ndarray(ndarray_vector(array.element_type, copy_to_owned_buffer(rows.bytes())));
    return fmt::format("{}{} {} {}", array.complex ? "complex " : "", element_name(array.element_type),
                       to_json(smallest_uint_array(array.dims)), to_json(scalars));
  }
  // Lists and objects are described item by item, because a typed array may be nested at any depth
  // in them.
  if (value.is_array()) {
    std::string text = "[";
    for (const Value& item : value.array()) text += described(item) + ";";
    return text + "]";
  }
  if (value.is_object()) {
    std::string text = "{";
    // Members are written in the order they are stored, so a round trip that reorders them fails.
    for (const Entry& member : value.object())
      text += std::string(member.key.view()) + ":" + described(member.value) + ";";
    return text + "}";
  }
  return to_json(value);
}

// A list with commas names several codecs in one go, so chains are tried as well as single
// methods.
const std::vector<std::string> METHOD_LISTS = {
    "",     "zlib",   "gzip",     "zstd",    "lz4",      "lz4hc",        "xz",          "lzma",
    "lzip", "base64", "identity", "labelac", "slabelac", "zstd,labelac", "base64,zlib", "gzip,lz4,identity",
};

const std::pair<DataFormat, std::string_view> FORMATS[] = {{DataFormat::Json, "json"},
                                                           {DataFormat::Bjdata, "bjdata"},
                                                           {DataFormat::Ubjson, "ubjson"},
                                                           {DataFormat::Msgpack, "msgpack"},
                                                           {DataFormat::Yaml, "yaml"}};

// Each sample is written and read back once for every mix of format, method list and shuffle
// setting. All results are held against one text made from the original value, not against each
// other, so an error shared by all formats would still show.
TEST(JdataRoundTrip, EveryArrayThroughEveryFormatAndMethod) {
  for (const Sample& sample : samples()) {
    const std::string expected = described(sample.value);
    for (const auto& [format, format_name] : FORMATS) {
      for (const std::string& methods : METHOD_LISTS) {
        for (const int64_t shuffle : {0, -1}) {
          // Without a codec there is nothing for a shuffle to prepare, so that pass is skipped.
          if (shuffle != 0 && methods.empty()) continue;
          // The samples are a few bytes long, and a threshold of 0 lets them reach the codecs all
          // the same.
          const WriteOptions write{
              .jdata_options = {.codec_list = methods, .zip_threshold = 0, .shuffle_width = shuffle},
              .encode_jdata = true,
              .format = format};
          const Result<ByteBuffer> bytes = write_value(sample.value, write);
          // A failed write ends the whole test here, because the next line dereferences the bytes.
          ASSERT_TRUE(bytes) << sample.name << " " << format_name << " " << methods << ": " << bytes.error().text();
          // The format is stated and not left to detection, so a reader that guesses wrong can't
          // disturb the result.
          const Result<Value> back = read_value(*bytes, {.format = format, .decode_jdata = true});
          ASSERT_TRUE(back) << sample.name << " " << format_name << " " << methods << ": " << back.error().text();
          EXPECT_EQ(described(*back), expected) << sample.name << " " << format_name << " " << methods;
        }
      }
    }
  }
}

/// Encodes with options that only a caller of the library can choose, and decodes the annotation straight back.
TEST(JdataRoundTrip, LibraryOnlyOptionsReadBack) {
  // The chunk shapes here have a single extent, which suits arrays with any number of dimensions,
  // so these options can run on vectors and matrices alike.
  const JdataEncodeOptions for_all[] = {
      {.codec_list = "zlib", .chunk_shape = {2}, .zip_threshold = 0},
      {.codec_list = "lz4", .chunk_shape = {1}, .zip_threshold = 0, .text_payload = true, .uniform_chunks = true},
      {.codec_list = "zstd", .chunk_shape = {3}, .zip_threshold = 0, .uniform_chunks = true, .chunk_index = true},
      {.codec_list = "zlib", .zip_threshold = 0, .shuffle_width = 2},
      {.codec_list = "xz", .zip_threshold = 0, .shuffle_width = -1, .text_payload = true},
      {.codec_list = "zlib", .zip_threshold = 0, .keep_column_major = true},
      {.codec_list = "slabelac", .zip_threshold = 0, .keep_column_major = true},
      {.keep_column_major = true},
  };
  // Shapes with two extents need arrays with at least two dimensions, so they run on the matrices
  // and not on the vectors.
  const JdataEncodeOptions for_matrices[] = {
      {.codec_list = "zstd", .chunk_shape = {1, 2}, .zip_threshold = 0, .uniform_chunks = true},
      {.codec_list = "labelac", .chunk_shape = {2, 2}, .zip_threshold = 0},
      {.codec_list = "gzip", .chunk_shape = {1, 1}, .zip_threshold = 0, .shuffle_width = -1},
      {.codec_list = "zlib", .chunk_shape = {2, 1}, .zip_threshold = 0, .keep_column_major = true},
      {.codec_list = "lz4",
       .chunk_shape = {1, 2},
       .zip_threshold = 0,
       .keep_column_major = true,
       .uniform_chunks = true},
  };
  // Takes the options by value, so setting force changes a copy and not the tables above. A failed
  // ASSERT returns from this lambda alone, and the loops go on with the next sample.
  const auto check = [](const Sample& sample, JdataEncodeOptions options, size_t index) {
    options.force = true;
    const Result<Value> encoded = jdata_encode_tree(sample.value, options);
    ASSERT_TRUE(encoded) << sample.name << " options " << index << ": " << encoded.error().text();
    EXPECT_EQ(described(jdata_decode_tree(*encoded).value()), described(sample.value))
        << sample.name << " options " << index << ": " << to_json(*encoded);
  };
  for (const Sample& sample : samples()) {
    for (size_t i = 0; i < std::size(for_all); ++i) check(sample, for_all[i], i);
  }
  for (const Sample& sample : matrices()) {
    for (size_t i = 0; i < std::size(for_all); ++i) check(sample, for_all[i], i);
    // Adding 100 keeps the two tables apart in failure messages: "options 2" is the third entry of
    // the first table, "options 102" the third of the second.
    for (size_t i = 0; i < std::size(for_matrices); ++i) check(sample, for_matrices[i], 100 + i);
  }
}

TEST(JdataRoundTrip, ChunksOfAutomaticShapeReadBack) {
  NdArray large = ndarray_zeroed(ElementType::Single, {1024, 1024}).value();
  MutableBytes bytes = large.storage.mutable_bytes();
  // Writes the raw bytes 0 0 1 1 2 2 3 and so on, wrapping at 256, so the data vary along a row
  // and the chunks are not constants. Which floats they form does not matter.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 / 13);
  // The array is moved here, so the view of its bytes must not be used from this point on.
  const Value array = value_from_ndarray(std::move(large));
  const Value encoded = jdata_encode_tree(array, {.codec_list = "zstd", .auto_chunks = true}).value();
  // No shape is passed in, so this one was picked by the encoder. It cuts the array into 4 x 4 =
  // 16 chunks of 256 * 256 * 4 bytes, or 256 KiB. A change in how shapes are picked fails here
  // even if the data still read back.
  EXPECT_EQ(to_json(*encoded.object().get("_ArrayChunks_")), "[256,256]");
  EXPECT_EQ(described(jdata_decode_tree(encoded).value()), described(array));
}

}  // namespace
}  // namespace zop
