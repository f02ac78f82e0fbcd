// A JSON or BJData file that may begin with a JSON-Mmap table, read whole and read for one member. The first byte
// picks the encoding and the member.

#include "fuzz_format.h"
#include "vemk/api/read.h"
#include "zop-core/fmt/printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  if (size == 0) return 0;
  static const char* const paths[] = {"$.a", "$[0]", "$.a.b[1]", "$['a b']"};
  const ReadOptions options{.use_mmap = true, .format = data[0] & 1 ? DataFormat::Bjdata : DataFormat::Json};
  const Bytes input{data + 1, size - 1};
  ByteBuffer text;
  if (const Result<Value> whole = read_value(input, options)) print_value(*whole, PrintOptions{}, text);
  if (const auto member = read_member_or_whole(input, paths[(data[0] >> 1) % 4], options)) {
    print_value(member->value, PrintOptions{}, text);
  }
  return 0;
}
