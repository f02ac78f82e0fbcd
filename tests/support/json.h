// JSON text as the notation for values in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "vemk/json/reader.h"
#include "vemk/json/writer.h"

namespace zop {

/// The value of `text`, by default as a filter would get it. A text that does not parse fails the test.
inline Value from_json(std::string_view text, const JsonReadOptions& options = FAITHFUL_JSON) {
  Result<Value> value = json_read_all(as_bytes(text), options);
  if (value) return *std::move(value);
  ADD_FAILURE() << value.error().text() << " in " << text;
  return Value();
}

/// The compact text of `value`, with NaN and Infinity as words; or the message that says why it has none.
inline std::string to_json(const Value& value, const JsonWriteOptions& options = {.nonfinite = NonFinite::Words}) {
  const Result<ByteBuffer> text = json_to_text(value, options);
  return text ? std::string(text->text()) : text.error().text();
}

/// The text of the value, or that of the error.
inline std::string to_json(const Result<Value>& result) { return result ? to_json(*result) : result.error().text(); }

}  // namespace zop
