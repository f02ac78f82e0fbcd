// Payloads: `_ArrayZipData_` holds bytes that the codecs of `_ArrayZipType_` made, outermost codec first. In text
// formats the bytes travel as base64, in binary ones as a byte array, and anywhere as a list of byte values.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/byte_buffer.h"
#include "vemk/error.h"
#include "vemk/value/ndarray.h"

namespace zop {

/// The bytes of a payload value, borrowed from it where they can be.
class PayloadBytes {
 public:
  PayloadBytes() = default;
  static PayloadBytes borrowed(Bytes bytes) { return PayloadBytes(bytes, false); }
  static PayloadBytes owned(ByteBuffer bytes, bool from_text) { return PayloadBytes(std::move(bytes), from_text); }

  Bytes bytes() const;
  /// Whether they were base64 text, which is then already decoded.
  bool from_text() const { return from_text_; }

 private:
  PayloadBytes(std::variant<Bytes, ByteBuffer> bytes, bool from_text)
      : bytes_(std::move(bytes)), from_text_(from_text) {}

  std::variant<Bytes, ByteBuffer> bytes_;
  bool from_text_ = false;
};

/// The bytes of a payload: a string is base64, a one-byte typed array its storage, null nothing, a big number its
/// text; numbers and lists give a byte each, the low 8 bits of the truncated integer.
Result<PayloadBytes> value_bytes(const Value& value);

/// Cuts a codec list at every ",", keeping empty names.
std::vector<std::string> split_list(std::string_view text);

/// Undoes the codecs of `codecs` into `destination`, which holds exactly `expected` bytes, and then the byte shuffle
/// of `shuffle`-byte elements when that divides the size. With `payload_is_spent`, for a payload in a mapping of its
/// own that nobody reads again, a decoder may give back its pages as it goes past them.
Result<void> decompress_payload(std::string_view codecs, const PayloadBytes& payload, MutableBytes destination,
                                uint64_t shuffle, bool payload_is_spent = false);

/// Refuses an annotation that declares more elements than its data or payload could hold, before anything is
/// allocated for them.
Result<void> check_declared_size(uint64_t declared_bytes, uint64_t needed_elements, ElementType type,
                                 const Value* array_data, const Value* zip_data, std::string_view codecs);

/// About how many bytes a value stands for; used to tell how far its payload may expand.
uint64_t approx_byte_size(const Value& value);

/// Reverses the bytes of each of `count` elements of `width` bytes.
void byte_swap_elements(MutableBytes bytes, uint64_t count, uint64_t width);

}  // namespace zop
