// The format or method that a fuzz target was built for, from the build's definitions.
#pragma once

#include <cstdlib>
#include <string_view>

#include "vemk/api/format.h"

namespace zop {

#define ZOP_FUZZ_TEXT(x) #x
#define ZOP_FUZZ_STRING(x) ZOP_FUZZ_TEXT(x)

#ifdef FUZZ_FORMAT
inline DataFormat fuzz_format() {
  static const DataFormat format = *format_from_name(ZOP_FUZZ_STRING(FUZZ_FORMAT));
  return format;
}
#endif

/// Stops the run so that the fuzzer keeps the input: a broken promise, not bad input.
[[noreturn]] inline void fuzz_fail() { std::abort(); }

}  // namespace zop
