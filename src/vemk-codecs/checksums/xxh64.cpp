/*
 * Computes XXH64 in one call. Whole 32-byte stripes feed four independent lanes that are then
 * merged; the tail is mixed in by words of eight bytes, then four, then single bytes, before a
 * final scramble. All sums and products wrap modulo 2^64, as the algorithm requires.
 */
#include "vemk-codecs/checksums.h"

namespace zop {
namespace {

constexpr uint64_t PRIME_1 = 0x9E3779B185EBCA87;
constexpr uint64_t PRIME_2 = 0xC2B2AE3D27D4EB4F;
constexpr uint64_t PRIME_3 = 0x165667B19E3779F9;
constexpr uint64_t PRIME_4 = 0x85EBCA77C2B2AE63;
constexpr uint64_t PRIME_5 = 0x27D4EB2F165667C5;

constexpr size_t STRIPE_BYTES = 32;

uint64_t absorb(uint64_t lane, uint64_t word) { return std::rotl(lane + word * PRIME_2, 31) * PRIME_1; }

uint64_t hash_stripes(Bytes stripes, uint64_t seed) {
  std::array<uint64_t, 4> lanes = {seed + PRIME_1 + PRIME_2, seed + PRIME_2, seed, seed - PRIME_1};
  for (size_t offset = 0; offset < stripes.size(); offset += STRIPE_BYTES) {
    for (size_t i = 0; i < lanes.size(); ++i) lanes[i] = absorb(lanes[i], load_le<uint64_t>(&stripes[offset + 8 * i]));
  }
  uint64_t hash = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18);
  for (const uint64_t lane : lanes) hash = (hash ^ absorb(0, lane)) * PRIME_1 + PRIME_4;
  return hash;
}

}  // namespace

uint64_t xxh64(Bytes bytes, uint64_t seed) {
  Bytes tail = bytes.last(bytes.size() % STRIPE_BYTES);
  const Bytes stripes = bytes.first(bytes.size() - tail.size());
  // Input shorter than a stripe skips the lanes. For 70 bytes, 64 go through them and the tail of
  // 6 is taken as 4 + 1 + 1.
  uint64_t hash = (stripes.empty() ? seed + PRIME_5 : hash_stripes(stripes, seed)) + bytes.size();
  for (; tail.size() >= 8; tail = tail.subspan(8)) {
    hash = std::rotl(hash ^ absorb(0, load_le<uint64_t>(tail.data())), 27) * PRIME_1 + PRIME_4;
  }
  if (tail.size() >= 4) {
    // The 64-bit prime widens the 32-bit word, so the product keeps its high bits.
    hash = std::rotl(hash ^ (load_le<uint32_t>(tail.data()) * PRIME_1), 23) * PRIME_2 + PRIME_3;
    tail = tail.subspan(4);
  }
  for (const uint8_t byte : tail) hash = std::rotl(hash ^ (byte * PRIME_5), 11) * PRIME_1;
  // Shifting right before each multiplication lets the high bits affect the low ones.
  hash = (hash ^ (hash >> 33)) * PRIME_2;
  hash = (hash ^ (hash >> 29)) * PRIME_3;
  return hash ^ (hash >> 32);
}

}  // namespace zop
