// A filter's text given to the compiler. Running it is left out: a filter may loop for ever by design.

#include "zop-core/compile/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  const auto program = compile_program({reinterpret_cast<const char*>(data), size});
  (void)program;
  return 0;
}
