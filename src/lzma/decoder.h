// The output is the dictionary: matches copy from what is already there, so there is no window, and the only bound on a
// distance is the start of the dictionary. Damaged data give a failure and no message; the containers have the words.
#pragma once

#include "lzma/model.h"
#include "lzma/range_decoder.h"
#include "platform/byte_buffer.h"

namespace zop::lzma {

/// How a stream of LZMA data ended.
struct StreamEnd {
  bool at_marker;   ///< false when it was the output limit that stopped it
  size_t consumed;  ///< the length of the data up to the marker; one more than the input when only that byte is missing
};

class Decoder {
 public:
  explicit Decoder(Properties properties) : model_(properties) {}

  Properties properties() const { return model_.properties; }

  /// Appends a stream with a dictionary of its own to `out`, up to its end marker or `max_size` bytes.
  std::optional<StreamEnd> decode_stream(Bytes input, ByteBuffer& out, size_t max_size);

  /// Appends an LZMA2 chunk to `out`. It must use all of `input` and give exactly `size` bytes, without an end marker.
  [[nodiscard]] bool decode_chunk(Bytes input, ByteBuffer& out, size_t dictionary_start, size_t size);

 private:
  enum class Stop { Filled, EndMarker, Damaged };

  Stop fill(RangeDecoder& input, ByteBuffer& out, size_t dictionary_start, size_t size);

  Model model_;
  History history_;
};

}  // namespace zop::lzma
