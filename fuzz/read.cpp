// Bytes in one format, read as a file is read, with its annotations decoded, and then printed.

#include "vemk/api/read.h"
#include "fuzz_format.h"
#include "zop-core/fmt/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  const Result<Value> value = read_value({data, size}, {.format = fuzz_format(), .decode_jdata = true});
  if (value) {
    ByteBuffer text;
    print_value(*value, PrintOptions{}, text);
  }
  return 0;
}
