// What the codecs' tests share: comparing bytes, asking another program, and damaging a stream.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/codec_samples.h"
#include "vemk-codecs/error.h"

namespace zop {

/// The bytes that pairs of hexadecimal digits stand for; blanks are skipped.
inline ByteBuffer from_hex(std::string digits) {
  std::erase(digits, ' ');
  ByteBuffer bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

/// Tells where the bytes first differ rather than printing them all.
inline testing::AssertionResult same_bytes(Bytes actual, Bytes expected) {
  if (std::ranges::equal(actual, expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << actual.size() << " bytes for " << expected.size() << ", first differing at "
                                     << std::ranges::mismatch(actual, expected).in1 - actual.begin();
}

template <class T>
testing::AssertionResult same_bytes(const CodecResult<T>& actual, Bytes expected) {
  if (!actual) return testing::AssertionFailure() << actual.error().message;
  return same_bytes(actual->bytes(), expected);
}

/// The message of a failure, or "no error".
template <class T>
std::string error_of(const CodecResult<T>& result) {
  return result ? "no error" : result.error().message;
}

/// What the shell command writes when it reads `input`. The test fails if the command does.
inline ByteBuffer pipe_through(const std::string& command, Bytes input) {
  std::string path = testing::TempDir() + "zop-codec-XXXXXX";
  const File file(mkstemp(path.data()));
  EXPECT_TRUE(write_all(file.descriptor(), input));
  FILE* pipe = popen(("(" + command + ") <'" + path + "'").c_str(), "r");
  ByteBuffer output = read_to_end(fileno(pipe)).value();
  EXPECT_EQ(pclose(pipe), 0) << command;
  unlink(path.c_str());
  return output;
}

/// The bytes that a Python expression makes of `data`. It may use `modules`, and no single quotes.
inline ByteBuffer pipe_through_python(const std::string& modules, const std::string& expression, Bytes data) {
  return pipe_through("/usr/bin/python3 -c 'import sys, " + modules +
                          "; data = sys.stdin.buffer.read(); sys.stdout.buffer.write(" + expression + ")'",
                      data);
}

// Each stream below has an allocation of exactly its size, so that the sanitizers see any read past its end.

/// Calls `check` with every proper prefix of `stream`, the empty one included.
void for_each_truncation(Bytes stream, const auto& check) {
  for (size_t size = 0; size < stream.size(); ++size) {
    SCOPED_TRACE(testing::Message() << "cut to " << size << " bytes");
    const std::vector<uint8_t> prefix(stream.data(), stream.data() + size);
    check(Bytes(prefix));
  }
}

/// Calls `check` with copies of `stream` in which one byte is wrong: for each byte, one bit of it and then all.
void for_each_damage(Bytes stream, const auto& check) {
  std::vector<uint8_t> damaged(stream.begin(), stream.end());
  for (size_t i = 0; i < stream.size(); ++i) {
    for (const int flipped : {1 << i % 8, 0xFF}) {
      SCOPED_TRACE(testing::Message() << "byte " << i << " flipped by " << flipped);
      damaged[i] = static_cast<uint8_t>(stream[i] ^ flipped);
      check(Bytes(damaged));
    }
    damaged[i] = stream[i];
  }
}

/// For a format with a checksum: `decode` refuses every truncation of `stream`, and makes of a damaged one either an
/// error or the `original`.
void expect_damage_is_caught(Bytes stream, Bytes original, const auto& decode) {
  for_each_truncation(stream, [&](Bytes prefix) { EXPECT_TRUE(prefix.empty() || !decode(prefix)); });
  for_each_damage(stream, [&](Bytes damaged) {
    const CodecResult<ByteBuffer> decoded = decode(damaged);
    EXPECT_TRUE(!decoded || same_bytes(decoded, original));
  });
}

}  // namespace zop
