/*
 * Checks the entry points that read and write values in every format. The first tests cover the
 * choice of format, the selection of paths and the reading of a byte range. The rest follow
 * floating-point numbers through YAML: edge_numbers and random values are written, read back, and
 * passed through Python's yaml module, while with_floats_as_written works out what must return and
 * same_items reports the first difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/decimal.h"
#include "support/codec_testing.h"
#include "support/json.h"
#include "support/random_values.h"
#include "support/typed_arrays.h"
#include "support/value_text.h"
#include "vemk/api/read.h"
#include "vemk/api/write.h"
#include "vemk/json/number_text.h"

namespace zop {
namespace {

using namespace std::string_view_literals;

TEST(DataApi, EachFormatGoesToItsOwnWriterAndReader) {
  // 258 is 0x0102, so its two bytes show the byte order: \2\1 in BJData, which Auto writes, and
  // \1\2 in UBJSON and MessagePack.
  const Value value = Array{Value::from_i64(258, ElementType::Int16)};
  for (const auto& [format, bytes] : {std::pair(DataFormat::Json, "[258]"sv),
                                      {DataFormat::Auto, "[I\2\1]"},
                                      {DataFormat::Ubjson, "[I\1\2]"},
                                      {DataFormat::Msgpack, "\x91\xCD\1\2"}}) {
    EXPECT_EQ(write_value(value, {.format = format})->text(), bytes);
    EXPECT_EQ(to_json(read_value(as_bytes(bytes), {.format = format})), "[258]");
    EXPECT_EQ(to_json(read_range(as_bytes(bytes), 0, 1, bytes.size(), {.format = format}).value()), "[258]");
  }
}

TEST(DataApi, SelectsPathsUnderTheirOwnSpelling) {
  // A path asked for twice is given twice, a missing one is left out, and "a.b" finds the key that
  // has a dot in its name.
  const ReadOptions options{.paths = {"a.b", "$.c[1]", "$.missing", "a.b"}};
  EXPECT_EQ(to_json(read_value(as_bytes(R"({"a.b":1,"c":[2,3]})"), options)), R"({"a.b":1,"$.c[1]":3,"a.b":1})");
}

TEST(DataApi, AValueMustFillItsRange) {
  // The value starts at base + offset - 1, as offsets count from 1: base 1 and offset 2 give index
  // 2, the first bracket. Blanks after the value may be in the range, and a length past the end is
  // cut to it. Offset 0, length 0, a start at or past the end and a second value in the range all
  // fail.
  const auto range = [](size_t base, uint64_t offset, uint64_t length) {
    const ReadOptions options{.json_options = {.pack_arrays = true}, .format = DataFormat::Json};
    return read_range(as_bytes("xx[1] [2] 345"), base, offset, length, options);
  };
  EXPECT_TRUE(range(1, 2, 4).value().is_array());
  EXPECT_EQ(to_json(range(1, 10, 4).value()), "345");
  EXPECT_EQ(to_json(range(1, 10, UINT64_MAX).value()), "345");
  // A number that the range cuts short parses, but is not the one that was recorded.
  for (const auto& [base, offset, length] :
       {std::tuple(1, 2, 5), {1, 2, 2}, {1, 2, 0}, {3, 0, 3}, {1, 13, 1}, {99, 1, 1}, {1, 10, 2}, {1, 10, 1}}) {
    EXPECT_FALSE(range(base, offset, length)) << base << " " << offset << " " << length;
  }
}

const WriteOptions YAML{.encode_jdata = true, .format = DataFormat::Yaml};
const ReadOptions DECODED_YAML{.format = DataFormat::Yaml, .decode_jdata = true};

TEST(DataApi, NonFiniteElementsAreStringsInJsonAndWordsInYaml) {
  // YAML gets -1.0e-07 with a dot, because PyYAML takes 1e-07 for a string. JSON has no word for
  // NaN, so a string stands for it there.
  const Value array = typed_array<float>(ElementType::Single, {2, 2}, {0.1F, 2, NAN, -1e-7F});
  EXPECT_EQ(write_value(array, YAML)->text(),
            "_ArrayType_: single\n_ArraySize_: [2, 2]\n_ArrayData_: [0.1, 2, .nan, -1.0e-07]\n");
  EXPECT_EQ(write_value(array, {.encode_jdata = true, .format = DataFormat::Json})->text(),
            R"({"_ArrayType_":"single","_ArraySize_":[2,2],"_ArrayData_":[0.1,2,"_NaN_",-1e-07]})");
  // A compressed payload is base64 text in YAML, whatever its elements.
  std::vector<double> elements(301, -INFINITY);
  elements[7] = NAN;
  ByteBuffer bytes;
  for (const double element : elements) bytes.append_le(element);
  const Value long_array = value_from_ndarray(ndarray_vector(ElementType::Double, std::move(bytes)));
  WriteOptions compressed = YAML;
  compressed.jdata_options.codec_list = "zlib";
  const ByteBuffer text = write_value(long_array, compressed).value();
  // "eJ" is how base64 renders the start of a common zlib header, 78 9c.
  EXPECT_TRUE(text.text().contains("\n_ArrayZipData_: eJ")) << text.text();
  EXPECT_EQ(value_text(read_value(text, DECODED_YAML)), value_text(long_array));
}

/// `value` as YAML keeps it: a number of a narrower float type than double that is not written as an integer becomes
/// the double of its digits.
Value with_floats_as_written(const Value& value) {
  if (value.is_array()) {
    Array items;
    for (const Value& item : value.array()) items.push_back(with_floats_as_written(item));
    return items;
  }
  if (value.is_object()) {
    ObjectMap entries;
    for (const Entry& entry : value.object()) object_insert(entries, entry.key, with_floats_as_written(entry.value));
    return entries;
  }
  // Typed arrays are not numbers here and return unchanged, as their annotation keeps the element
  // type.
  const bool narrow = value.is_number() && is_float_type(value.element_type()) &&
                      value.element_type() != ElementType::Double && std::isfinite(value.to_double()) &&
                      !prints_as_integer(value.to_double());
  if (!narrow) return value;
  char digits[32];
  // The cast to float makes to_chars write the shortest digits for a float: 0.1F gives "0.1" and
  // so the double 0.1, not 0.10000000149011612.
  const char* end = std::to_chars(std::begin(digits), std::end(digits), static_cast<float>(value.to_double())).ptr;
  return Value::from_f64(*parse_double({digits, end}));
}

/// Numbers at the ends of each float type's range, and numbers with exponents.
Array edge_numbers() {
  using Double = std::numeric_limits<double>;
  using Single = std::numeric_limits<float>;
  Array numbers;
  for (const double number : std::initializer_list<double>{Double::denorm_min(), Double::min(), Double::max(),
                                                           -Double::max(), 1e-7, -2e-10, 1e-5, 1e16, 1e20, 1e300,
                                                           1.5e300, 9.1e15, 0x1p60, -0.0, NAN, INFINITY, -INFINITY}) {
    numbers.push_back(Value::from_f64(number));
  }
  for (const float number : {Single::denorm_min(), Single::min(), Single::max(), 1e-7F, 0.1F, 1e10F}) {
    numbers.push_back(Value::from_f64(number, ElementType::Single));
  }
  numbers.push_back(typed_array<float>(ElementType::Single, {5}, {NAN, 1e-7F, Single::max(), -INFINITY, 1e-45F}));
  numbers.push_back(typed_array<double>(ElementType::Double, {2, 2}, {5e-324, 1e300, NAN, -0.0}));
  // Half elements are given as raw bits: the smallest subnormal, the smallest normal, the largest
  // finite number (65504) and a NaN.
  numbers.push_back(typed_array<uint16_t>(ElementType::Half, {4}, {0x0001, 0x0400, 0x7BFF, 0xFE00}));
  // Four doubles make two complex elements, each a real and an imaginary part.
  numbers.push_back(typed_array<double>(ElementType::Double, {2}, {1e-7, NAN, -1e20, 0.5}, {.complex = true}));
  return numbers;
}

/// Compares item by item, to show the first that differs.
testing::AssertionResult same_items(const Result<Value>& read, const Array& expected) {
  if (!read) return testing::AssertionFailure() << read.error().text();
  if (read->array().size() != expected.size()) return testing::AssertionFailure() << read->array().size() << " items";
  for (size_t i = 0; i < expected.size(); ++i) {
    // Texts are compared because a NaN never equals itself as a number.
    const std::string actual = value_text(read->array()[i], Detail::Content);
    const std::string wanted = value_text(expected[i], Detail::Content);
    if (actual != wanted) return testing::AssertionFailure() << "item " << i << ": " << actual << " for " << wanted;
  }
  return testing::AssertionSuccess();
}

/// Whether every plain payload in `value` is a list of numbers, or of lists of them.
bool payloads_are_numbers(const Value& value, bool in_payload = false) {
  if (value.is_array()) {
    return std::ranges::all_of(value.array(),
                               [&](const Value& item) { return payloads_are_numbers(item, in_payload); });
  }
  // Nested lists pass in_payload down, so a string or an object at any depth of a payload fails
  // here. Outside a payload, any scalar is accepted.
  if (in_payload) return value.is_number();
  return !value.is_object() || std::ranges::all_of(value.object(), [](const Entry& entry) {
    return payloads_are_numbers(entry.value, entry.key == "_ArrayData_");
  });
}

TEST(DataApi, PythonReadsTheNumbersOfYamlAndWritesThemBack) {
  RandomValues random({.sized_numbers = true, .odd_floats = true, .typed_arrays = true});
  Array all = edge_numbers();
  while (all.size() < 500) all.push_back(random.next());
  const Array expected = with_floats_as_written(all).array();
  const ByteBuffer yaml = write_value(all, YAML).value();
  // The project's own reader goes first, so a failure further down points to the exchange with
  // Python.
  ASSERT_TRUE(same_items(read_value(yaml, DECODED_YAML), expected));

  const std::string load = "yaml.load(data, yaml.CSafeLoader)";
  const ByteBuffer json = pipe_through_python("json, yaml", "json.dumps(" + load + ").encode()", yaml);
  // A number that Python's loader took for a string would arrive as JSON text in quotes. The
  // decoded comparison alone might accept that, so the raw payloads are checked first.
  EXPECT_TRUE(payloads_are_numbers(read_value(json, {.format = DataFormat::Json}).value()));
  EXPECT_TRUE(same_items(read_value(json, {.format = DataFormat::Json, .decode_jdata = true}), expected));
  // The huge width keeps the dumper from folding long lines, and sort_keys=False keeps the entries
  // in their order.
  const ByteBuffer dumped = pipe_through_python(
      "yaml", "yaml.dump(" + load + ", Dumper=yaml.CSafeDumper, sort_keys=False, width=10**9).encode()", yaml);
  EXPECT_TRUE(same_items(read_value(dumped, DECODED_YAML), expected));
}

}  // namespace
}  // namespace zop
