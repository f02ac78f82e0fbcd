/*
 * Encodes and decodes base64 in memory and compares the results with Python's, with the input
 * after a round trip, and with literal tables. The encoder's level decides where newlines go. The
 * decoder drops characters outside the alphabet before it judges length and padding, so that
 * broken lines decode too.
 */
#include "vemk-codecs/base64.h"

#include "support/codec_testing.h"

namespace zop {
namespace {

TEST(Base64, AgreesWithPythonWhateverThePadding) {
  for (const size_t size : {3000, 3001, 3002}) {
    const ByteBuffer data = noise_bytes(size);
    EXPECT_TRUE(same_bytes(base64_encode(data), pipe_through_python("base64", "base64.b64encode(data)", data)));
    for (const int level : {1, 2, 3}) EXPECT_TRUE(same_bytes(base64_decode(base64_encode(data, level)), data));
  }
}

TEST(Base64, BreaksLinesByLevel) {
  const std::string line(72, 'A');
  const std::string padded_line = line.substr(1) + "=";
  // 54 bytes fill a line of 72 characters. Level 1 writes no newline, level 2 ends a full line,
  // and level 3 also ends an unfinished one, without doubling a newline. 53 bytes give 72
  // characters too, but with padding, and level 2 adds no newline there.
  const std::tuple<size_t, int, std::string> cases[] = {
      {0, 3, ""},           {55, 1, line + "AA=="}, {53, 2, padded_line},     {53, 3, padded_line + "\n"},
      {54, 2, line + "\n"}, {54, 3, line + "\n"},   {55, 2, line + "\nAA=="}, {55, 3, line + "\nAA==\n"},
  };
  for (const auto& [size, level, text] : cases) EXPECT_EQ(base64_encode(ByteBuffer::zeroed(size), level).text(), text);
}

TEST(Base64, DropsStrayCharactersAndRefusesTheRest) {
  constexpr std::string_view LENGTH = "base64: the encoded length is not a multiple of 4";
  constexpr std::string_view PADDING = "base64: padding before the end";
  // "YR==" leaves four spare bits, 0001, which are ignored. "YWJ\n" counts as three characters.
  // Empty text decodes to nothing, yet "!!!!", of which nothing remains, is refused.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"YR==", "a"},
      {"YW Jj\r\nYWI=\n", "abcab"},
      {"Y-W_J\xFFj.", "abc"},
      {"YWJj    ", "abc"},
      {"YWJ", LENGTH},
      {"YWJ\n", LENGTH},
      {"!!!!", LENGTH},
      {"YQ=x", PADDING},
      {"YQ==YWJj", PADDING},
      {"Y===", PADDING},
      {"====", PADDING},
      {"YQ==\nYWJj", PADDING},
  };
  for (const auto& [text, expected] : cases) {
    const CodecResult<ByteBuffer> bytes = base64_decode(as_bytes(text));
    EXPECT_EQ(bytes ? std::string(bytes->text()) : bytes.error().message, expected) << text;
  }
}

}  // namespace
}  // namespace zop
