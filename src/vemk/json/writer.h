// The data library's JSON writer. Unlike the filter language's printer it leaves the bytes of strings unchecked, and
// refuses complex arrays and extension values.
#pragma once

#include <string>

#include "vemk/error.h"
#include "vemk/mmap/path.h"
#include "vemk/value/value.h"

namespace zop {

/// How NaN and the infinities are written.
enum class NonFinite : uint8_t {
  Null,
  JdataStrings,  ///< "_NaN_", "_Inf_" and "-_Inf_"
  Words,         ///< NaN, Infinity and -Infinity
  Automatic,     ///< left to `write_value`; here the same as `Null`
};

struct JsonWriteOptions {
  std::string indent;  ///< one level of indentation; empty for compact text
  int precision = 0;   ///< the significant digits of floats, at most 17; below 1, the fewest that read back
  bool escape_slash = false;
  bool trailing_newline = false;
  bool decimal_point = false;  ///< a float that would look like an integer gets ".0"
  NonFinite nonfinite = NonFinite::Automatic;
};

Result<ByteBuffer> json_to_text(const Value& value, const JsonWriteOptions& options = {});

/// Also tells where the members of the root, their large JData payloads and, last, the root itself lie in the text.
Result<RangedDocument> json_to_text_with_ranges(const Value& value, const JsonWriteOptions& options = {});

/// The text with U+FFFD in place of invalid UTF-8.
Result<std::string> json_to_string(const Value& value, const JsonWriteOptions& options = {});

}  // namespace zop
