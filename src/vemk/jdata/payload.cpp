/*
 * Gets the bytes of an annotation's payload and expands them into a destination that the caller
 * has already sized. `value_bytes` first turns the payload value into bytes and notes whether they
 * came from base64 text; `decompress_payload` then picks a decoder that writes in place, the
 * general registry, or a chain of codecs. Whichever way is taken, the output must fill the
 * destination exactly, or the decode fails. `check_declared_size` is a separate test that needs
 * only the declared sizes and the undecoded values, so it can run before the destination exists.
 */
#include "vemk/jdata/payload.h"

#include <fmt/core.h>

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/stack.h"
#include "vemk-codecs/base64.h"
#include "vemk-codecs/deflate/streams.h"
#include "vemk-codecs/labelac/labelac.h"
#include "vemk-codecs/lz4/lz4.h"
#include "vemk-codecs/registry.h"
#include "vemk-codecs/shuffle.h"
#include "vemk-codecs/zstd/zstd.h"
#include "vemk/jdata/array_data.h"
#include "vemk/jdata/member.h"

namespace zop {
namespace {

constexpr std::string_view WRONG_SIZE = "a compressed array has the wrong size";

/// What a payload may expand to beyond its ratio: room for the headers of a small array.
constexpr uint64_t DECLARED_SIZE_SLACK = MIB;

/// The most that one byte of a single method's payload can stand for.
std::optional<uint64_t> expansion_ratio(std::string_view codecs) {
  if (codecs == "xz" || codecs == "lzma" || codecs == "lzip") return uint64_t{1} << 20;
  if (codecs == "zstd") return uint64_t{1} << 16;
  if (codecs == "zlib" || codecs == "gzip" || codecs == "deflate") return 1032;
  if (codecs == "lz4" || codecs == "lz4hc") return 255;
  if (codecs == "base64") return 1;
  // Chains such as "base64,zlib" end here too, since the whole text is compared;
  // `check_declared_size` then sets no limit.
  return std::nullopt;
}

uint64_t saturating_product(std::span<const uint64_t> dims) {
  uint64_t total = 1;
  for (const uint64_t dim : dims) total = saturating_mul(total, dim);
  return total;
}

// Counts the leaves of nested lists: [1, [2, 3], null] gives 1 + 2 + 0 = 3. A typed array counts
// its elements, twice when complex, and a string counts as one. Sums and products saturate, so
// huge dimensions cannot wrap round to a small count.
uint64_t element_count(std::span<const Value> items) {
  uint64_t total = 0;
  for (const Value& item : items) {
    uint64_t count = 1;
    if (item.is_null() || item.is_object()) {
      count = 0;
    } else if (item.is_array()) {
      count = with_stack([&] { return element_count(item.array()); });
    } else if (item.is_ndarray()) {
      count = saturating_mul(saturating_product(item.ndarray().dims), item.ndarray().complex ? 2 : 1);
    }
    total = saturating_add(total, count);
  }
  return total;
}

/// Copies `decoded` to `destination`, undoing the shuffle on the way.
Result<void> write_result(Bytes decoded, MutableBytes destination, uint64_t shuffle) {
  if (decoded.size() != destination.size()) return jdata_failure(WRONG_SIZE);
  if (destination.empty()) return {};
  // A shuffle that does not divide the size is ignored: 12 bytes at width 4 are unshuffled as 3
  // elements, while 10 bytes are copied as they stand.
  if (shuffle >= 2 && destination.size() % shuffle == 0) {
    unshuffle(decoded, destination, destination.size() / shuffle, shuffle);
  } else {
    copy_bytes(destination.data(), decoded);
  }
  return {};
}

/// The size that the header of a label stream declares; none for other methods.
std::optional<uint64_t> declared_label_size(std::string_view codec, Bytes bytes) {
  if (codec == "labelac") return labelac_decoded_size(bytes);
  if (codec == "slabelac") return slabelac_decoded_size(bytes);
  return std::nullopt;
}

/// Runs the last method of a payload, the one that gives the array's bytes. The label decoders are held to the
/// expected size and refuse a header that declares more as malformed, though the payload only has the wrong size.
Result<ByteBuffer> decompress_to_size(std::string_view codec, Bytes bytes, uint64_t expected) {
  const std::optional<uint64_t> declared = declared_label_size(codec, bytes);
  if (declared && *declared > expected) return jdata_failure(WRONG_SIZE);
  return TRY(decompress(codec, bytes, {.expected_size = expected}));
}

Result<void> decompress_chain(std::string_view codecs, const PayloadBytes& payload, MutableBytes destination,
                              uint64_t shuffle) {
  std::vector<std::string> names = split_list(codecs);
  // `value_bytes` has already undone the base64 of a text payload, so that stage must not run
  // twice. At least one name has to remain, because the last one is used below.
  if (payload.from_text() && names.size() >= 2 && names.front() == "base64") names.erase(names.begin());
  ByteBuffer bytes(payload.bytes());
  // The sizes between stages are not known, so only the last stage is given an expected size.
  for (size_t i = 0; i + 1 < names.size(); ++i) bytes = TRY(decompress(names[i], bytes.bytes()));
  bytes = TRY(decompress_to_size(names.back(), bytes.bytes(), destination.size()));
  return write_result(bytes.bytes(), destination, shuffle);
}

Result<void> decode_lz4_into(Bytes block, MutableBytes destination, uint64_t shuffle) {
  constexpr std::string_view DAMAGED = "a compressed array has the wrong size or is damaged";
  // This stands before the staging buffer is allocated, so an oversized array costs no memory.
  if (block.size() > LZ4_MAX_INPUT_BYTES || destination.size() >= (uint64_t{1} << 31)) return jdata_failure(DAMAGED);
  // `shuffle` is 0 here or a width of at least 2 that divides the destination size; the caller
  // sees to that, and the division below relies on it. Shuffled data needs a second buffer, since
  // `unshuffle` reads from one and writes to another.
  if (shuffle == 0) {
    const std::optional<size_t> written = lz4_decode_block(block, destination);
    // An empty optional never equals a size, so this one test catches both a failed decode and a
    // short one.
    if (written != destination.size()) return jdata_failure(DAMAGED);
    return {};
  }
  ByteBuffer staged = TRY(alloc_zeroed_checked(destination.size()));
  const std::optional<size_t> written = lz4_decode_block(block, MutableBytes(staged.data(), staged.size()));
  if (written != destination.size()) return jdata_failure(DAMAGED);
  unshuffle(staged.bytes(), destination, destination.size() / shuffle, shuffle);
  return {};
}

}  // namespace

Bytes PayloadBytes::bytes() const {
  // Borrowed bytes last as long as the value they came from, owned ones as long as this object. A
  // default-constructed payload holds an empty borrowed view.
  if (const Bytes* borrowed = std::get_if<Bytes>(&bytes_)) return *borrowed;
  return std::get<ByteBuffer>(bytes_).bytes();
}

Result<PayloadBytes> value_bytes(const Value& value) {
  if (value.is_ndarray() && element_width(value.ndarray().element_type) == 1 && !value.ndarray().complex) {
    return PayloadBytes::borrowed(value.ndarray().bytes());
  }
  if (value.is_string()) return PayloadBytes::owned(TRY(base64_decode(as_bytes(value.text()))), true);
  if (value.is_null()) return PayloadBytes();
  if (value.is_bignum()) return PayloadBytes::borrowed(as_bytes(value.text()));
  std::vector<double> numbers;
  TRY(array_data_to_f64(value, numbers));
  ByteBuffer bytes;
  bytes.reserve(numbers.size());
  // Only the low 8 bits are kept: 257 gives 1, -1 gives 255 and 3.9 gives 3.
  for (const double number : numbers) bytes.push_back(static_cast<uint8_t>(saturating_cast<int64_t>(number)));
  return PayloadBytes::owned(std::move(bytes), false);
}

// The result is never empty: "" gives one empty name and "a,,b" gives three names.
// `decompress_chain` relies on this when it takes the last one.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> names;
  while (true) {
    const size_t comma = text.find(',');
    names.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return names;
    text.remove_prefix(comma + 1);
  }
}

Result<void> decompress_payload(std::string_view codecs, const PayloadBytes& payload, MutableBytes destination,
                                uint64_t shuffle, bool payload_is_spent) {
  if (codecs.contains(',')) return decompress_chain(codecs, payload, destination, shuffle);
  const uint64_t expected = destination.size();
  // 0 tells the decoders below that there is no shuffle to undo. The general paths get the plain
  // `shuffle` instead, as `write_result` makes the same test itself.
  const uint64_t unshuffle_size = shuffle >= 2 && expected % shuffle == 0 ? shuffle : 0;
  // Empty arrays skip the direct decoders, but their payload is still decoded below and must give
  // no bytes.
  if (expected != 0) {
    if (codecs == "zlib") {
      if (!TRY(zlib_decompress_into(payload.bytes(), destination, unshuffle_size))) return jdata_failure(WRONG_SIZE);
      return {};
    }
    if (codecs == "zstd") {
      if (!zstd_decompress_into(payload.bytes(), destination, unshuffle_size, payload_is_spent)) {
        return jdata_failure(WRONG_SIZE);
      }
      return {};
    }
    if (codecs == "lz4" || codecs == "lz4hc") return decode_lz4_into(payload.bytes(), destination, unshuffle_size);
    // Any fault is found again, and told as before, by the decode through the registry below.
    if (codecs == "gzip" && gzip_decompress_into(payload.bytes(), destination, unshuffle_size)) return {};
  }
  // The payload may still be base64 or may have been decoded by `value_bytes`, so both readings
  // are tried against the expected size. For 3 expected bytes, the text "AAEC" decodes to 0, 1, 2,
  // while 3 raw bytes are taken as they are. Base64 is longer than what it encodes, so both
  // readings cannot fit a non-empty array.
  if (codecs == "base64") {
    const CodecResult<ByteBuffer> decoded = decompress("base64", payload.bytes(), {.expected_size = expected});
    if (decoded && decoded->size() == expected) return write_result(decoded->bytes(), destination, shuffle);
    if (payload.bytes().size() == expected) return write_result(payload.bytes(), destination, shuffle);
    return jdata_failure(WRONG_SIZE);
  }
  const ByteBuffer decoded = TRY(decompress_to_size(codecs, payload.bytes(), expected));
  return write_result(decoded.bytes(), destination, shuffle);
}

uint64_t approx_byte_size(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null:
    case ValueKind::Object: return 0;
    case ValueKind::String:
    case ValueKind::Bignum: return value.text().size();
    case ValueKind::NdArray: return value.ndarray().bytes().size();
    case ValueKind::Array: {
      uint64_t total = 0;
      for (const Value& item : value.array()) {
        const uint64_t size =
            item.is_array() ? with_stack([&] { return approx_byte_size(item); }) : approx_byte_size(item);
        total = saturating_add(total, size);
      }
      return total;
    }
    default: return 8;
  }
}

Result<void> check_declared_size(uint64_t declared_bytes, uint64_t needed_elements, ElementType type,
                                 const Value* array_data, const Value* zip_data, std::string_view codecs) {
  if (zip_data) {
    const std::optional<uint64_t> ratio = expansion_ratio(codecs);
    if (!ratio) return {};
    const uint64_t payload = approx_byte_size(*zip_data);
    // A limit that 64 bits cannot hold would refuse nothing, so the test ends here. Otherwise a
    // 100-byte zlib payload may declare up to 103,200 bytes plus the slack.
    if (payload != 0 && *ratio > UINT64_MAX / payload) return {};
    const uint64_t limit = saturating_add(*ratio * payload, DECLARED_SIZE_SLACK);
    if (declared_bytes > limit) {
      return jdata_failure(
          fmt::format("a compressed array declares {} bytes, more than its {}-byte {} payload can hold", declared_bytes,
                      payload, codecs));
    }
    return {};
  }
  // `Char` data is left out because a string counts as one element here, however many characters
  // it holds.
  if (!array_data || type == ElementType::Char) return {};
  uint64_t count = 1;
  if (array_data->is_null() || array_data->is_object()) {
    count = 0;
  } else if (array_data->is_array()) {
    count = element_count(array_data->array());
  } else if (array_data->is_ndarray()) {
    count = element_count(std::span(array_data, 1));
  }
  // Only too few elements are refused; a surplus passes this test.
  if (count < needed_elements) return jdata_failure("array data have the wrong number of elements");
  return {};
}

void byte_swap_elements(MutableBytes bytes, uint64_t count, uint64_t width) {
  // This also keeps a width of 0 out of the division below.
  if (width < 2) return;
  // Clamping to whole elements keeps the loop inside the buffer: 10 bytes at width 4 allow 2 swaps
  // and leave the last 2 bytes alone.
  count = std::min<uint64_t>(count, bytes.size() / width);
  for (uint64_t i = 0; i < count; ++i) std::reverse(bytes.data() + i * width, bytes.data() + (i + 1) * width);
}

}  // namespace zop
