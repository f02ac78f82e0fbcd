// Inputs for the codecs' tests and benchmarks. The same arguments always give the same bytes.
#pragma once

#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_buffer.h"

namespace zop {

/// Bytes that no codec can shorten.
inline ByteBuffer noise_bytes(size_t size, uint64_t seed = 1) {
  std::mt19937_64 random(seed);
  ByteBuffer bytes;
  while (bytes.size() < size) bytes.append_le<uint64_t>(random());
  bytes.resize(size);
  return bytes;
}

/// Lines of made-up words, some far more common than others.
inline ByteBuffer text_bytes(size_t size, uint64_t seed = 1) {
  std::mt19937_64 random(seed);
  std::vector<std::string> words(2000);
  for (std::string& word : words) {
    for (size_t left = 2 + random() % 9; left > 0; --left) word += static_cast<char>('a' + random() % 26);
  }
  ByteBuffer bytes;
  while (bytes.size() < size) {
    const size_t choices = 1 + random() % words.size();
    bytes.append(words[random() % choices / 2]);
    bytes.push_back(random() % 12 == 0 ? '\n' : ' ');
  }
  bytes.resize(size);
  return bytes;
}

/// Rows of a 16-bit scan: a smooth, noisy signal between margins of zeros.
inline ByteBuffer scan_bytes(size_t size, uint64_t seed = 1) {
  std::mt19937_64 random(seed);
  ByteBuffer bytes;
  for (size_t row = 0; bytes.size() < size; ++row) {
    const size_t margin = 10 + row % 64;
    const double swing = 400 * std::cos(static_cast<double>(row) / 32);
    for (size_t x = 0; x < 256; ++x) {
      const auto level = static_cast<unsigned>(900 + swing * std::sin(static_cast<double>(x) / 25));
      const bool inside = x >= margin && x < 256 - margin;
      bytes.append_le(static_cast<uint16_t>(inside ? level + std::popcount(random() >> 28) : 0));
    }
  }
  bytes.resize(size);
  return bytes;
}

/// Matches of many lengths at many distances, overlapping ones above all, with a few literals between them.
inline ByteBuffer repeat_bytes(size_t size, uint64_t seed = 1) {
  std::mt19937_64 random(seed);
  const auto up_to_bits = [&](unsigned bits) {
    const uint64_t range = uint64_t{2} << random() % bits;
    return 1 + random() % range;
  };
  ByteBuffer bytes;
  while (bytes.size() < size) {
    for (size_t left = up_to_bits(3); left > 0; --left) bytes.push_back(static_cast<uint8_t>(up_to_bits(8)));
    const size_t distance = std::min<size_t>(up_to_bits(17), bytes.size());
    for (size_t left = up_to_bits(10); left > 0; --left) bytes.push_back(bytes[bytes.size() - distance]);
  }
  bytes.resize(size);
  return bytes;
}

/// A cube of one-byte labels in shells around a corner.
inline ByteBuffer label_bytes(size_t side) {
  ByteBuffer bytes;
  for (size_t i = 0; i < side * side * side; ++i) {
    const double radius = std::hypot(i % side, i / side % side, i / side / side);
    bytes.push_back(static_cast<uint8_t>(radius / 15));
  }
  return bytes;
}

struct Sample {
  std::string_view name;
  ByteBuffer bytes;
};

/// One input of each kind, small enough for the slowest levels.
inline std::vector<Sample> small_samples() {
  std::vector<Sample> samples;
  samples.push_back({"empty", {}});
  samples.push_back({"one byte", ByteBuffer(as_bytes("x"))});
  samples.push_back({"tiny", ByteBuffer(as_bytes("abcabcabcabcabcabc, abc"))});
  samples.push_back({"incompressible", noise_bytes(70'000)});
  samples.push_back({"zeros", ByteBuffer::zeroed(150'000)});
  samples.push_back({"text", text_bytes(140'000)});
  samples.push_back({"scan", scan_bytes(50'000)});
  samples.push_back({"repeats", repeat_bytes(150'000)});
  return samples;
}

/// Stretches of all the kinds in turn, for the paths that only megabytes reach.
inline ByteBuffer large_sample(size_t size = 5 * MIB + 123) {
  ByteBuffer bytes;
  for (uint64_t seed = 1; bytes.size() < size; ++seed) {
    bytes.append(text_bytes(300'000, seed).bytes());
    bytes.append(noise_bytes(200'000, seed).bytes());
    bytes.append(300'000, 0);
    bytes.append(scan_bytes(200'000, seed).bytes());
    bytes.append(repeat_bytes(300'000, seed).bytes());
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace zop
