#pragma once

#include "vemk/error.h"
#include "vemk/value/value.h"

namespace zop {

struct MsgpackWriteOptions {
  /// Writes a double that holds an integer as that integer.
  bool narrow_numbers = false;
  /// Writes typed arrays in zop's own form, which other programs cannot read, and not as nested arrays.
  bool typed_arrays = false;
};

Result<ByteBuffer> msgpack_write(const Value& value, MsgpackWriteOptions options = {});

}  // namespace zop
