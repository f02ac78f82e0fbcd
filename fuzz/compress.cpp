// Bytes compressed by one method at the level that the first byte gives: they must come back unchanged.

#include <cstring>

#include "fuzz_format.h"
#include "vemk-codecs/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  if (size == 0) return 0;
  const int level = data[0] % 24 - 2;
  const Bytes input{data + 1, size - 1};
  const CodecResult<ByteBuffer> packed = compress(FUZZ_METHOD, input, level);
  if (!packed) return 0;  // labelac refuses too many distinct labels
  const CodecResult<ByteBuffer> unpacked = decompress(FUZZ_METHOD, packed->bytes(), {.expected_size = input.size()});
  if (!unpacked || unpacked->size() != input.size() ||
      (!input.empty() && std::memcmp(unpacked->data(), input.data(), input.size()) != 0)) {
    fuzz_fail();
  }
  return 0;
}
