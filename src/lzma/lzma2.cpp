/*
 * Splits data into LZMA2 chunks and joins them again. The encoder codes a stretch of input, then
 * writes it packed or, where that does not pay, stored. Both sides must agree on what each chunk
 * resets: `due` tracks what the next packed chunk has to announce, and `ChunkReader` renews its
 * decoder or its dictionary to match. An end byte closes the sequence, even for empty input.
 */
#include "lzma/lzma2.h"

#include "lzma/decoder.h"
#include "lzma/encoder.h"
#include "platform/arithmetic.h"

namespace zop::lzma {
namespace {

constexpr uint8_t END = 0x00;
constexpr uint8_t STORED_AFTER_RESET = 0x01;
constexpr uint8_t STORED = 0x02;
constexpr uint8_t PACKED = 0x80;
constexpr int RESET_SHIFT = 5;

/// What a packed chunk resets; each includes those before it.
enum class Reset { Nothing, State, Properties, Dictionary };

constexpr size_t STORED_HEADER_SIZE = 3;
constexpr size_t PACKED_HEADER_SIZE = 5;
// Sizes are written less 1, so a 16-bit field reaches exactly 64 KiB, and no chunk can be empty.
constexpr size_t MAX_PAYLOAD_SIZE = 64 * KIB;
constexpr int MAX_LITERAL_CONTEXT_BITS = 4;

// The encoder stops only between the parser's windows, so it aims below the format's limits.
constexpr size_t INPUT_GOAL = 2'094'804;
// Leaves 16 KiB for what the last window adds. Should that not do, `packing_pays` refuses the
// chunk and it is stored.
constexpr size_t OUTPUT_GOAL = 48 * KIB;
static_assert(INPUT_GOAL + Encoder::MAX_OVERSHOOT <= 2 * MIB);

// With 1,000 bytes and a dictionary reset due, stored takes 1,003 bytes and packed 6 more than its
// payload, so a payload of 996 pays and 997 does not.
bool packing_pays(size_t size, size_t packed_size, Reset reset) {
  const size_t as_packed = PACKED_HEADER_SIZE + (reset >= Reset::Properties) + packed_size;
  const size_t as_stored = STORED_HEADER_SIZE * ceil_div(size, MAX_PAYLOAD_SIZE) + size;
  return packed_size <= MAX_PAYLOAD_SIZE && as_packed < as_stored;
}

void write_packed(ByteBuffer& out, Bytes packed, size_t size, Reset reset, Properties properties) {
  // The low five bits carry bits 16 to 20 of size - 1. For 100,000 bytes and a dictionary reset,
  // 99,999 is 0x1869F: the control byte is 0xE1 and the next field 0x869F.
  out.push_back(static_cast<uint8_t>(PACKED | std::to_underlying(reset) << RESET_SHIFT | (size - 1) >> 16));
  out.append_be(static_cast<uint16_t>(size - 1));
  out.append_be(static_cast<uint16_t>(packed.size() - 1));
  if (reset >= Reset::Properties) out.push_back(properties.to_byte());
  out.append(packed);
}

void write_stored(ByteBuffer& out, Bytes bytes, Reset reset) {
  for (size_t start = 0; start < bytes.size(); start += MAX_PAYLOAD_SIZE) {
    const size_t size = std::min(bytes.size() - start, MAX_PAYLOAD_SIZE);
    // Only the first piece may reset the dictionary; a reset in a later one would cut off the
    // pieces before it.
    out.push_back(start == 0 && reset == Reset::Dictionary ? STORED_AFTER_RESET : STORED);
    out.append_be(static_cast<uint16_t>(size - 1));
    out.append(bytes.subspan(start, size));
  }
}

class ChunkReader {
 public:
  ChunkReader(ByteCursor& input, ByteBuffer& out, size_t limit) : input_(input), out_(out), limit_(limit) {}

  bool read_chunk(uint8_t control) {
    const auto reset = static_cast<Reset>((control >> RESET_SHIFT) & 3);
    if (control == STORED_AFTER_RESET || (control >= PACKED && reset == Reset::Dictionary)) {
      dictionary_start_ = out_.size();
      // Without a decoder, the next packed chunk must bring properties, even when a stored chunk
      // did the reset.
      decoder_.reset();
    }
    // The first chunk has to reset the dictionary.
    if (!dictionary_start_) return false;
    if (control >= PACKED) return read_packed(size_t{control & 0x1FU} << 16, reset);
    // Refuses the control bytes 0x03 to 0x7F.
    return control <= STORED && read_stored();
  }

 private:
  std::optional<size_t> read_size() {
    const std::optional<uint16_t> field = input_.read_be<uint16_t>();
    if (!field) return std::nullopt;
    return size_t{*field} + 1;
  }

  bool fits(size_t size) const { return out_.size() + size <= limit_; }

  bool read_stored() {
    const std::optional<size_t> size = read_size();
    if (!size || !fits(*size)) return false;
    const std::optional<Bytes> bytes = input_.take(*size);
    if (bytes) out_.append(*bytes);
    return bytes.has_value();
  }

  bool read_packed(size_t high_size, Reset reset) {
    const std::optional<size_t> low_size = read_size();
    const std::optional<size_t> packed_size = read_size();
    // `prepare_decoder` reads the properties byte, which lies between the sizes and the payload,
    // so it must run after the first and before `take`.
    if (!low_size || !packed_size || !fits(high_size + *low_size) || !prepare_decoder(reset)) return false;
    const std::optional<Bytes> packed = input_.take(*packed_size);
    return packed && decoder_->decode_chunk(*packed, out_, *dictionary_start_, high_size + *low_size);
  }

  bool prepare_decoder(Reset reset) {
    if (reset >= Reset::Properties) {
      const std::optional<uint8_t> byte = input_.read_be<uint8_t>();
      const std::optional<Properties> properties = byte ? Properties::from_byte(*byte) : std::nullopt;
      if (!properties || properties->lc + properties->lp > MAX_LITERAL_CONTEXT_BITS) return false;
      decoder_.emplace(*properties);
    } else if (reset == Reset::State && decoder_) {
      // `properties()` returns a copy, so the values outlive the decoder that `emplace` destroys.
      // With no decoder yet, a state reset has nothing to renew and the chunk is refused.
      decoder_.emplace(decoder_->properties());
    }
    return decoder_.has_value();
  }

  ByteCursor& input_;
  ByteBuffer& out_;
  size_t limit_;
  std::optional<size_t> dictionary_start_;
  std::optional<Decoder> decoder_;  ///< never outlives its dictionary, so its distances stay inside it
};

}  // namespace

void lzma2_encode(Bytes input, const LzmaParams& params, ByteBuffer& out) {
  Encoder encoder(input, params);
  Reset due = Reset::Dictionary;
  while (encoder.position() < input.size()) {
    const size_t start = encoder.position();
    encoder.encode_until(start + INPUT_GOAL, OUTPUT_GOAL);
    const Bytes bytes = input.subspan(start, encoder.position() - start);
    const ByteBuffer packed = encoder.flush();
    if (packing_pays(bytes.size(), packed.size(), due)) {
      write_packed(out, packed, bytes.size(), due, params.properties);
      due = Reset::Nothing;
    } else {
      write_stored(out, bytes, due);
      // The model has learned from symbols that the reader will never see, so it starts afresh.
      encoder.reset_state();
      // A stored chunk has done any dictionary reset but sent no properties: `Dictionary` becomes
      // `Properties`, which stays due until a packed chunk, and `Nothing` becomes `State`.
      due = std::clamp(due, Reset::State, Reset::Properties);
    }
  }
  out.push_back(END);
}

// `limit` bounds the whole of `out`, with the bytes already there. Input that ends before the end
// byte is a failure, and chunks decoded by then stay in `out`.
bool lzma2_decode(ByteCursor& input, ByteBuffer& out, size_t limit) {
  ChunkReader reader(input, out, limit);
  while (const std::optional<uint8_t> control = input.read_be<uint8_t>()) {
    if (*control == END) return true;
    if (!reader.read_chunk(*control)) return false;
  }
  return false;
}

}  // namespace zop::lzma
