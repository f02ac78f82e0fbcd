// Bytes given to one decompressor. The first eight bytes, when there are that many, are the size that the caller
// expects, so that the limits are tried too.

#include <cstring>

#include "fuzz_format.h"
#include "vemk-codecs/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  uint64_t expected = 0;
  if (size >= sizeof expected) {
    std::memcpy(&expected, data, sizeof expected);
    expected %= uint64_t{1} << 26;
    data += sizeof expected;
    size -= sizeof expected;
  }
  const CodecResult<ByteBuffer> bytes = decompress(FUZZ_METHOD, {data, size}, {.expected_size = expected});
  (void)bytes;
  return 0;
}
