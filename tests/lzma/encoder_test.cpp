/*
 * Checks the LZMA encoder from its price table up to whole streams. Python's lzma module serves as
 * the reference: it must unpack what the encoder writes, and its own output sets the bar for size.
 */
#include "lzma/encoder.h"

#include <fmt/core.h>

#include "support/codec_testing.h"

namespace zop::lzma {
namespace {

ByteBuffer encode_with_marker(Bytes input, const LzmaParams& params) {
  Encoder encoder(input, params);
  encoder.encode_all();
  encoder.encode_end_marker();
  return encoder.flush();
}

TEST(LzmaEncoder, BitPricesAreSixteenthsOfABit) {
  for (size_t i = 0; i < BIT_PRICES.size(); ++i) {
    // Entry i is held against the middle of its range of probabilities: for i = 0 that is 0.5 /
    // 128 = 1 / 256, eight bits, so a price of about 128.
    EXPECT_NEAR(BIT_PRICES[i], -16 * std::log2((static_cast<double>(i) + 0.5) / 128), 1.01) << i;
  }
  // An even probability costs one bit, or 16 units, for either value; 17 is within the table's
  // rounding.
  EXPECT_EQ(bit_price({}, 0), 16);
  EXPECT_EQ(bit_price({}, 1), 17);
}

// With no symbols and no marker, the five bytes are just the range coder's flush.
TEST(LzmaEncoder, NothingIsFiveZeros) {
  Encoder encoder({}, LzmaParams::for_level(6, 0));
  encoder.encode_all();
  EXPECT_TRUE(same_bytes(encoder.flush(), ByteBuffer::zeroed(5)));
}

TEST(LzmaEncoder, KeepsToItsParametersAndCompressesAsWellAsPython) {
  // Letters from a set of two match everywhere but never for long, which fills the parser's window.
  ByteBuffer input = noise_bytes(8000);
  for (uint8_t& byte : input) byte = 'a' + byte % 2;
  input.append(scan_bytes(20'000).bytes());
  input.append(repeat_bytes(20'000).bytes());
  input.append(text_bytes(20'000).bytes());

  for (const LzmaParams& params : {
           LzmaParams{.dict_size = 4096, .nice_len = 32, .cut_value = 32},
           LzmaParams{.dict_size = 5000, .nice_len = 8, .cut_value = 1, .properties = {.lc = 0, .lp = 4, .pb = 0}},
           LzmaParams{.dict_size = MIB, .nice_len = 273, .cut_value = 64, .properties = {.lc = 2, .lp = 1, .pb = 4}},
       }) {
    const auto [lc, lp, pb] = params.properties;
    // A raw stream has no header, so Python must be told the same parameters to unpack it. They
    // also make the comparison of sizes a fair one.
    const std::string format = fmt::format(
        "format=lzma.FORMAT_RAW, filters=[dict(id=lzma.FILTER_LZMA1, dict_size={}, nice_len={}, depth={}, lc={}, "
        "lp={}, pb={})]",
        params.dict_size, params.nice_len, params.cut_value, lc, lp, pb);
    SCOPED_TRACE(format);
    const ByteBuffer packed = encode_with_marker(input, params);
    EXPECT_TRUE(same_bytes(pipe_through_python("lzma", "lzma.decompress(data, " + format + ")", packed), input));
    const size_t their_size = pipe_through_python("lzma", "lzma.compress(data, " + format + ")", input).size();
    // Two percent of leeway: 10'000 bytes from Python allow 10'200 here.
    EXPECT_LE(packed.size(), their_size + their_size / 50);
  }
}

}  // namespace
}  // namespace zop::lzma
