// SHA-256, with the one-letter names of FIPS 180-4 for the working variables.

#include "vemk-codecs/checksums.h"

namespace zop {
namespace {

using State = std::array<uint32_t, 8>;

constexpr size_t BLOCK_BYTES = 64;

constexpr State INITIAL_STATE = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr std::array<uint32_t, 64> ROUND_CONSTANTS = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};

// Expands the 16 big-endian words of a block to one word for each round. Each later word draws on
// words up to 16 places back, so they must be filled in ascending order.
std::array<uint32_t, 64> message_schedule(const uint8_t* block) {
  std::array<uint32_t, 64> words;
  for (size_t i = 0; i < 16; ++i) words[i] = load_be<uint32_t>(block + 4 * i);
  for (size_t i = 16; i < words.size(); ++i) {
    const uint32_t early = words[i - 15];
    const uint32_t late = words[i - 2];
    words[i] = words[i - 16] + (std::rotr(early, 7) ^ std::rotr(early, 18) ^ (early >> 3)) + words[i - 7] +
               (std::rotr(late, 17) ^ std::rotr(late, 19) ^ (late >> 10));
  }
  return words;
}

void add_block(State& state, const uint8_t* block) {
  const std::array<uint32_t, 64> words = message_schedule(block);
  State working = state;
#pragma GCC unroll 64
  for (size_t i = 0; i < words.size(); ++i) {
    // This copies the eight values, so `working` can be assigned below while the old ones are
    // still in use.
    const auto [a, b, c, d, e, f, g, h] = working;
    // The last term takes the bit of `f` where `e` has a 1 and that of `g` where it has a 0,
    // without a branch.
    const uint32_t choice = (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + (g ^ (e & (f ^ g)));
    const uint32_t majority = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) | (c & (a | b)));
    const uint32_t sum = h + choice + ROUND_CONSTANTS[i] + words[i];
    // The values move along by one place; only the first and the fifth are newly computed.
    working = {sum + majority, a, b, c, d + sum, e, f, g};
  }
  for (size_t i = 0; i < state.size(); ++i) state[i] += working[i];
}

// The size must be a multiple of `BLOCK_BYTES`, since `add_block` reads a full block at each
// offset. An empty run leaves the state unchanged.
void add_blocks(State& state, Bytes blocks) {
  for (size_t offset = 0; offset < blocks.size(); offset += BLOCK_BYTES) add_block(state, &blocks[offset]);
}

}  // namespace

Sha256Digest sha256(Bytes bytes) {
  State state = INITIAL_STATE;
  const Bytes tail = bytes.last(bytes.size() % BLOCK_BYTES);
  add_blocks(state, bytes.first(bytes.size() - tail.size()));

  std::array<uint8_t, 2 * BLOCK_BYTES> padded{};
  // The tail shares its block with the 0x80 marker and the eight-byte length if it can: 55 + 1 + 8
  // is exactly 64, while a tail of 56 bytes takes two blocks. An empty tail still gets one block
  // of padding.
  const size_t padded_size = tail.size() + 1 + sizeof(uint64_t) <= BLOCK_BYTES ? BLOCK_BYTES : 2 * BLOCK_BYTES;
  copy_bytes(padded.data(), tail);
  padded[tail.size()] = 0x80;
  // The length is in bits and covers the whole input, not just the tail. The bytes between marker
  // and length are zero from the initialization of `padded`.
  store_be<uint64_t>(&padded[padded_size - sizeof(uint64_t)], 8 * bytes.size());
  add_blocks(state, Bytes(padded).first(padded_size));

  Sha256Digest digest;
  for (size_t i = 0; i < state.size(); ++i) store_be(&digest[4 * i], state[i]);
  return digest;
}

}  // namespace zop
