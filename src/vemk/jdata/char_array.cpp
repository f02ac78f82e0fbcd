// Char arrays hold text: one string for a vector, one string a row for a matrix. The codes are bytes of UTF-8 when
// they all are, and code points otherwise, where a pair of surrogates makes one.
#include "platform/utf8.h"
#include "vemk/jdata/array_data.h"
#include "vemk/jdata/decoders.h"
#include "vemk/jdata/member.h"
#include "vemk/jdata/payload.h"

namespace zop {
namespace {

// Bounds the product of the dimensions, which therefore can't wrap around 64 bits.
constexpr uint64_t MAX_CHAR_CODES = uint64_t{1} << 56;

// Reads `count` codes from `start`, `stride` apart, all of which must lie within `codes`. It tries
// them as bytes of UTF-8 first and as code points second.
std::string string_from_char_codes(std::span<const double> codes, uint64_t start, uint64_t count, uint64_t stride) {
  std::vector<char32_t> points;
  points.reserve(count);
  bool all_bytes = true;
  for (uint64_t i = 0; i < count; ++i) {
    const double code = codes[start + i * stride];
    // The range tests must come before the cast, which is undefined for a double outside
    // `uint32_t`; NaN fails the first of them. A code such as -1 or 65.5 becomes the replacement
    // character.
    const bool valid = code >= 0 && code <= MAX_CODE_POINT && code == static_cast<double>(static_cast<uint32_t>(code));
    points.push_back(valid ? static_cast<char32_t>(code) : REPLACEMENT_CHARACTER);
    all_bytes &= valid && points.back() <= 0xFF;
  }
  std::string text;
  if (all_bytes) {
    for (const char32_t point : points) text += static_cast<char>(point);
    // The codes 195 and 169 are the two UTF-8 bytes of "é" and are taken as such. A lone 233 is
    // not valid UTF-8, so it goes on to the loop below and becomes "é" as a code point.
    if (is_valid_utf8(text)) return text;
    text.clear();
  }
  for (size_t i = 0; i < points.size(); ++i) {
    char32_t point = points[i];
    if (is_high_surrogate(point) && i + 1 < points.size() && is_low_surrogate(points[i + 1])) {
      // For 0xD83D and 0xDE00 this is 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600. The increment skips
      // the low half, which is used up here.
      point = 0x10000 + (point - 0xD800) * 1024 + (points[++i] - 0xDC00);
    } else if (is_high_surrogate(point) || is_low_surrogate(point)) {
      // Half a pair has no encoding in UTF-8.
      point = REPLACEMENT_CHARACTER;
    }
    append_utf8(text, point);
  }
  return text;
}

}  // namespace

// A compressed payload wins over listed data when both are given; with neither, only an array
// without elements is accepted.
Result<Value> decode_char_array(const Value& object, const Dims& dims, bool column_major, const Value* array_data,
                                const Value* zip_data, std::string_view codecs, const Dims& zip_dims) {
  uint64_t count = 1;
  for (const uint64_t dim : dims) {
    if (dim != 0 && count > MAX_CHAR_CODES / dim) return jdata_failure("array dimensions are too large");
    count *= dim;
  }
  std::vector<double> codes;
  if (zip_data) {
    ByteBuffer bytes = TRY(alloc_zeroed_checked(count));
    const PayloadTarget target{.array_dims = nullptr,
                               .zip_dims = zip_dims,
                               .type = ElementType::Uint8,
                               .element_width = 1,
                               .components = 1,
                               .column_major = false,
                               .byte_swap = false};
    TRY(decode_zip_payload(object, *zip_data, codecs, MutableBytes(bytes.data(), bytes.size()), target));
    codes.assign(bytes.begin(), bytes.end());
  } else if (array_data) {
    TRY(array_data_to_f64(*array_data, codes));
    if (codes.size() != count) return jdata_failure("char data have the wrong number of elements");
  } else if (count != 0) {
    return jdata_failure("char data have the wrong number of elements");
  }

  const size_t long_axes = long_axis_count(dims);
  // A 5 by 1 array doesn't stop here, as its first dimension is above 1: it becomes five strings
  // of one character.
  if (long_axes < 2 && !(dims.size() > 1 && dims[0] > 1)) {
    return Value(String(string_from_char_codes(codes, 0, count, 1)));
  }
  if (dims.size() != 2) return jdata_failure("char arrays of more than two dimensions are not supported");
  const uint64_t rows = dims[0];
  const uint64_t columns = dims[1];
  // Rows without characters cost nothing to store, but a string each to build.
  if (columns == 0 && rows > MAX_EMPTY_ROWS) return jdata_failure("array dimensions are too large");
  std::vector<Value> strings;
  strings.reserve(rows);
  for (uint64_t row = 0; row < rows; ++row) {
    // In column-major order the characters of a row lie `rows` apart. With 2 rows, 3 columns and
    // the codes of "adbecf", row 0 reads offsets 0, 2 and 4 for "abc", and row 1 reads 1, 3 and 5
    // for "def".
    strings.push_back(String(column_major ? string_from_char_codes(codes, row, columns, rows)
                                          : string_from_char_codes(codes, row * columns, columns, 1)));
  }
  return array_from_vec(std::move(strings));
}

}  // namespace zop
