#pragma once

#include "lzma/parser.h"
#include "lzma/range_encoder.h"

namespace zop::lzma {

/// Codes one input, which lies whole in memory, as LZMA data without a header.
class Encoder {
 public:
  /// `encode_until` can pass its input limit by this much: a window of the parser, and the long match that ends it.
  static constexpr size_t MAX_OVERSHOOT = Parser::WINDOW_SIZE + MAX_MATCH;

  /// `input` holds at most `MAX_INPUT_SIZE` bytes and outlives the encoder.
  Encoder(Bytes input, const LzmaParams& params);
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  /// How many bytes of the input are coded.
  size_t position() const { return position_; }

  /// Codes on until the input ends, the position reaches `input_limit`, or the output `output_limit`.
  void encode_until(size_t input_limit, size_t output_limit);
  void encode_all() { encode_until(SIZE_MAX, SIZE_MAX); }
  void encode_end_marker();

  /// Gives the data coded since the last flush.
  ByteBuffer flush() { return bits_.flush(); }

  /// Forgets the probabilities and the history. Matches still reach back into the bytes before.
  void reset_state();

 private:
  auto put() {
    return [this](Probability& probability, uint32_t bit) { bits_.encode_bit(probability, bit); };
  }

  void encode(Decision decision);
  void encode_match(uint32_t offset, uint32_t length);

  Bytes input_;
  size_t position_ = 0;
  Model model_;
  History history_;
  Prices prices_;
  Parser parser_;
  RangeEncoder bits_;
};

}  // namespace zop::lzma
