// Reflected CRCs of either width: the top bit of a word is the coefficient of x^0.

#include "vemk-codecs/checksums.h"

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace zop {
namespace {

template <class Word, Word POLYNOMIAL>
class Crc {
 public:
  static Word update(Bytes bytes, Word running) {
#ifdef __x86_64__
    if (bytes.size() >= 2 * STRIDE && __builtin_cpu_supports("pclmul")) return ~by_folding(bytes, ~running);
#endif
    return ~by_tables(bytes, ~running);
  }

 private:
  static constexpr int WORD_BITS = 8 * sizeof(Word);

  static constexpr Word times_power_of_x(Word value, size_t power) {
    for (; power > 0; --power) value = (value >> 1) ^ (value & 1 ? POLYNOMIAL : 0);
    return value;
  }

  /// Table `k` gives what a byte contributes when `k` more bytes follow it.
  static constexpr auto TABLES = [] {
    std::array<std::array<Word, 256>, 8> tables{};
    for (size_t byte = 0; byte < 256; ++byte) {
      auto value = static_cast<Word>(byte);
      for (auto& table : tables) table[byte] = value = times_power_of_x(value, 8);
    }
    return tables;
  }();

  static Word by_tables(Bytes bytes, Word crc) {
    for (; bytes.size() >= 8; bytes = bytes.subspan(8)) {
      const uint64_t group = load_le<uint64_t>(bytes.data()) ^ crc;
      crc = 0;
      for (size_t i = 0; i < 8; ++i) crc ^= TABLES[7 - i][(group >> 8 * i) & 0xFF];
    }
    for (const uint8_t byte : bytes) crc = TABLES[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc;
  }

#ifdef __x86_64__
  static constexpr size_t LANES = 4;
  static constexpr size_t STRIDE = LANES * sizeof(__m128i);

  /// x^power modulo the polynomial, less the one factor of x that a product of reflected words gains.
  static consteval int64_t multiplier(size_t power) {
    const uint64_t remainder = times_power_of_x(Word{1} << (WORD_BITS - 1), power - 1);
    return static_cast<int64_t>(remainder << (64 - WORD_BITS));
  }

  /// Carries the first `STRIDE` bytes forward onto the next ones, which leaves the remainder as it is.
  [[gnu::target("pclmul")]] static Word by_folding(Bytes bytes, Word crc) {
    const __m128i factors = _mm_set_epi64x(multiplier(8 * STRIDE), multiplier(8 * STRIDE + 64));
    __m128i lanes[LANES];
    std::memcpy(lanes, bytes.data(), STRIDE);
    lanes[0] ^= _mm_set_epi64x(0, static_cast<int64_t>(crc));
    for (bytes = bytes.subspan(STRIDE); bytes.size() >= STRIDE; bytes = bytes.subspan(STRIDE)) {
      for (size_t i = 0; i < LANES; ++i) {
        lanes[i] = _mm_clmulepi64_si128(lanes[i], factors, 0x00) ^ _mm_clmulepi64_si128(lanes[i], factors, 0x11) ^
                   load_le<__m128i>(&bytes[i * sizeof(__m128i)]);
      }
    }
    std::array<uint8_t, STRIDE> folded;
    std::memcpy(folded.data(), lanes, STRIDE);
    return by_tables(bytes, by_tables(folded, 0));
  }
#endif
};

}  // namespace

uint32_t crc32(Bytes bytes, uint32_t running) { return Crc<uint32_t, 0xEDB88320>::update(bytes, running); }

uint64_t crc64(Bytes bytes, uint64_t running) { return Crc<uint64_t, 0xC96C5795D7870F42>::update(bytes, running); }

}  // namespace zop
