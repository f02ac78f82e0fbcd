#include "platform/hash.h"

#include <sys/random.h>

#include <array>

#include "platform/bytes.h"

namespace zop {
namespace {

using Key = std::array<uint64_t, 4>;

const Key& process_key() {
  static const Key key = [] {
    // Should the kernel have no random bytes yet, the digits of pi still make a good, if predictable, hash.
    Key words = {0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0, 0x082efa98ec4e6c89};
    [[maybe_unused]] const ssize_t count = getrandom(words.data(), sizeof words, GRND_NONBLOCK);
    return words;
  }();
  return key;
}

uint64_t folded_multiply(uint64_t a, uint64_t b) {
  const auto product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

}  // namespace

uint64_t keyed_hash(std::string_view bytes) {
  const Key& key = process_key();
  uint64_t state = key[0];
  const char* next = bytes.data();
  size_t left = bytes.size();
  for (; left > 16; left -= 16, next += 16) {
    state = folded_multiply(load_le<uint64_t>(next) ^ key[1], load_le<uint64_t>(next + 8) ^ state);
  }
  // The last bytes are read from both ends, overlapping in the middle.
  uint64_t front = 0;
  uint64_t back = 0;
  if (left >= 8) {
    front = load_le<uint64_t>(next);
    back = load_le<uint64_t>(next + left - 8);
  } else if (left >= 4) {
    front = load_le<uint32_t>(next);
    back = load_le<uint32_t>(next + left - 4);
  } else if (left > 0) {
    front = load_le<uint8_t>(next) | load_le<uint8_t>(next + left / 2) << 8;
    back = load_le<uint8_t>(next + left - 1);
  }
  state = folded_multiply(front ^ key[1], back ^ state);
  return folded_multiply(state ^ key[2], bytes.size() ^ key[3]);
}

uint64_t keyed_hash(uint64_t word) {
  const Key& key = process_key();
  return folded_multiply(folded_multiply(word ^ key[0], key[1]) ^ key[2], key[3]);
}

}  // namespace zop
