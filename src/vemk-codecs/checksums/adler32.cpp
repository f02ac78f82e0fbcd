// Adler-32 is two sums modulo 65521: that of the bytes in the low half, that of the running first sum in the high half.

#include <algorithm>
#include <vector>

#include "platform/arithmetic.h"
#include "vemk-codecs/checksums.h"
#include "vemk-codecs/parallel.h"

namespace zop {
namespace {

constexpr uint32_t MODULUS = 65521;
constexpr size_t LANES = 32;

/// The most bytes, in whole groups of `LANES`, that cannot overflow the sums.
constexpr size_t BLOCK_BYTES = 173 * LANES;

constexpr size_t PARALLEL_PIECE_BYTES = 4 * MIB;

uint32_t add_block(Bytes block, uint32_t running) {
  uint32_t low = running & 0xFFFF;
  uint32_t high = running >> 16;
  high += low * static_cast<uint32_t>(block.size() - block.size() % LANES);

  // Each lane sums every 32nd byte on its own, which the compiler turns into vector code.
  std::array<uint16_t, LANES> lane_low{};
  std::array<uint32_t, LANES> lane_high{};
  for (; block.size() >= LANES; block = block.subspan(LANES)) {
    for (size_t lane = 0; lane < LANES; ++lane) {
      lane_low[lane] += block[lane];
      lane_high[lane] += lane_low[lane];
    }
  }
  for (uint32_t lane = 0; lane < LANES; ++lane) {
    low += lane_low[lane];
    high += uint32_t{LANES} * lane_high[lane] - lane * lane_low[lane];
  }
  for (const uint8_t byte : block) {
    low += byte;
    high += low;
  }
  return (high % MODULUS) << 16 | low % MODULUS;
}

}  // namespace

uint32_t adler32(Bytes bytes, uint32_t running) {
  for (size_t offset = 0; offset < bytes.size(); offset += BLOCK_BYTES) {
    running = add_block(piece_of(bytes, offset, BLOCK_BYTES), running);
  }
  return running;
}

uint32_t adler32_combine(uint32_t first, uint32_t second, size_t second_size) {
  const uint64_t first_bytes = (first & 0xFFFF) + MODULUS - 1;
  const uint64_t low = first_bytes + (second & 0xFFFF);
  const uint64_t high = (first >> 16) + (second >> 16) + second_size % MODULUS * first_bytes;
  return static_cast<uint32_t>((high % MODULUS) << 16 | low % MODULUS);
}

uint32_t adler32_parallel(Bytes bytes, size_t threads) {
  if (threads == 0) threads = worker_count();
  if (bytes.size() <= PARALLEL_PIECE_BYTES || threads < 2) return adler32(bytes);

  const auto piece = [&](size_t i) { return piece_of(bytes, i * PARALLEL_PIECE_BYTES, PARALLEL_PIECE_BYTES); };
  std::vector<uint32_t> sums(ceil_div(bytes.size(), PARALLEL_PIECE_BYTES));
  run_on_threads(sums.size(), threads, [&](size_t i) { sums[i] = adler32(piece(i)); });
  uint32_t sum = 1;
  for (size_t i = 0; i < sums.size(); ++i) sum = adler32_combine(sum, sums[i], piece(i).size());
  return sum;
}

}  // namespace zop
