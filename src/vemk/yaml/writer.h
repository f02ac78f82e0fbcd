// Writes a value as one YAML document in block style, without markers. Scalars, empty containers and lists without
// strings or containers stand on one line:
//     name: probe
//     size: [2, 3]
//     parts:
//       - plain text
//       - label: "yes"
#pragma once

#include "platform/byte_buffer.h"
#include "vemk/error.h"
#include "vemk/value/value.h"

namespace zop {

struct YamlWriteOptions {
  int indent = 2;  ///< at least 1 is used
  // These two are as in `JsonWriteOptions`.
  int precision = 0;
  bool decimal_point = false;
};

/// Like JSON, YAML has no form for extension values and complex arrays.
Result<ByteBuffer> yaml_write(const Value& value, const YamlWriteOptions& options = {});

}  // namespace zop
