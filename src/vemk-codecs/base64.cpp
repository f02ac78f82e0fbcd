/*
 * Converts between bytes and base64 by table lookup. The encoder turns three bytes into two 12-bit
 * lookups and pads the last group. The decoder first takes the text as clean groups of four, and
 * copies it without stray characters only if that attempt fails, so unbroken text is decoded in a
 * single pass.
 */
#include "vemk-codecs/base64.h"

#include <algorithm>
#include <array>

#include "platform/arithmetic.h"

namespace zop {
namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t PADDING = '=';
constexpr size_t LINE_BYTES = 54;

/// The two characters that stand for 12 bits.
constexpr auto PAIRS = [] {
  std::array<std::array<char, 2>, 4096> pairs{};
  for (size_t bits = 0; bits < pairs.size(); ++bits) pairs[bits] = {ALPHABET[bits / 64], ALPHABET[bits % 64]};
  return pairs;
}();

/// A group of four characters is worth 24 bits, here the high ones of a word; the lowest marks a stray character.
constexpr uint32_t STRAY = 1;

/// What a character is worth at each place of its group.
constexpr auto WORTH = [] {
  std::array<std::array<uint32_t, 256>, 4> worth{};
  for (size_t place = 0; place < 4; ++place) {
    worth[place].fill(STRAY);
    for (uint32_t digit = 0; digit < 64; ++digit) {
      // The shifts are 26, 20, 14 and 8, so a group fills bits 31 to 8 and never touches the
      // `STRAY` bit. Padding is not in the alphabet and therefore counts as stray too.
      worth[place][static_cast<uint8_t>(ALPHABET[digit])] = digit << (26 - 6 * place);
    }
  }
  return worth;
}();

void encode_group(const uint8_t* bytes, uint8_t* text) {
  // The bytes 4D 61 6E give 0x4D616E; its halves 0x4D6 and 0x16E look up "TW" and "Fu".
  const uint32_t bits = uint32_t{load_be<uint16_t>(bytes)} << 8 | bytes[2];
  store_le(text, PAIRS[bits >> 12]);
  store_le(text + 2, PAIRS[bits & 0xFFF]);
}

void append_line(Bytes bytes, ByteBuffer& text) {
  uint8_t* out = text.extend(4 * ceil_div(bytes.size(), 3));
  for (; bytes.size() >= 3; bytes = bytes.subspan(3), out += 4) encode_group(bytes.data(), out);
  if (bytes.empty()) return;
  std::array<uint8_t, 3> last{};
  copy_bytes(last.data(), bytes);
  encode_group(last.data(), out);
  // One byte left over needs two characters and two bytes need three; padding overwrites the
  // others, which encode only the zero fill.
  std::fill(out + bytes.size() + 1, out + 4, PADDING);
}

enum class Flaw { Length, Padding, Character };

/// Decodes text that holds nothing but groups of four.
std::expected<ByteBuffer, Flaw> decode_strictly(Bytes text) {
  if (text.empty() || text.size() % 4 != 0) return std::unexpected(Flaw::Length);
  ByteBuffer bytes;
  // Each `store_be` writes four bytes of which three count. The next group overwrites the fourth,
  // and the extra byte here makes room for that of the last group.
  uint8_t* out = bytes.prepare(text.size() / 4 * 3 + 1);
  for (; text.size() > 4; text = text.subspan(4), out += 3) {
    const uint32_t bits = WORTH[0][text[0]] | WORTH[1][text[1]] | WORTH[2][text[2]] | WORTH[3][text[3]];
    if (bits & STRAY) [[unlikely]]
      return std::unexpected(std::ranges::count(text.first(4), PADDING) > 0 ? Flaw::Padding : Flaw::Character);
    store_be(out, bits);
  }
  // The last group alone may end in padding. At least two digits are required, so "T===" fails at
  // its second place.
  const size_t digits = text[3] != PADDING ? 4 : text[2] != PADDING ? 3 : 2;
  uint32_t bits = 0;
  for (size_t place = 0; place < digits; ++place) {
    bits |= WORTH[place][text[place]];
    if (bits & STRAY) return std::unexpected(text[place] == PADDING ? Flaw::Padding : Flaw::Character);
  }
  store_be(out, bits);
  // The last group yields one byte less than it has digits: "TQ==" has two and gives one byte.
  bytes.commit(static_cast<size_t>(out - bytes.data()) + digits - 1);
  return bytes;
}

ByteBuffer without_strays(Bytes text) {
  ByteBuffer kept;
  uint8_t* out = kept.prepare(text.size());
  size_t size = 0;
  for (const uint8_t character : text) {
    out[size] = character;
    // Each character is written, but the position moves on only past those to keep, so a stray is
    // overwritten by its successor. Padding stays for `decode_strictly` to judge.
    size += WORTH[0][character] != STRAY || character == PADDING;
  }
  kept.commit(size);
  return kept;
}

}  // namespace

ByteBuffer base64_encode(Bytes bytes, int level) {
  ByteBuffer text;
  if (level < 2) {
    append_line(bytes, text);
    return text;
  }
  text.reserve(4 * ceil_div(bytes.size(), 3) + ceil_div(bytes.size(), LINE_BYTES));
  for (size_t offset = 0; offset < bytes.size(); offset += LINE_BYTES) {
    const Bytes line = piece_of(bytes, offset, LINE_BYTES);
    append_line(line, text);
    if (line.size() == LINE_BYTES || level >= 3) text.push_back('\n');
  }
  return text;
}

CodecResult<ByteBuffer> base64_decode(Bytes text) {
  if (text.empty()) return ByteBuffer();
  auto bytes = decode_strictly(text);
  // A padding flaw is final. After the second pass a `Character` flaw is impossible, as only the
  // alphabet and padding are left, so the two messages below cover what remains.
  if (!bytes && bytes.error() != Flaw::Padding) bytes = decode_strictly(without_strays(text));
  if (bytes) return std::move(*bytes);
  if (bytes.error() == Flaw::Length) return codec_error("base64: the encoded length is not a multiple of 4");
  return codec_error("base64: padding before the end");
}

}  // namespace zop
