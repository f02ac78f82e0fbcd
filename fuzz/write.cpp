// JSON text written in one format: what is written must read back.

#include "vemk/api/write.h"
#include "fuzz_format.h"
#include "vemk/api/read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  const Result<Value> value = read_value({data, size}, {.format = DataFormat::Json});
  if (!value) return 0;
  const Result<ByteBuffer> bytes = write_value(*value, {.format = fuzz_format()});
  if (!bytes) return 0;
  if (!read_value(bytes->bytes(), {.format = fuzz_format()})) fuzz_fail();
  return 0;
}
