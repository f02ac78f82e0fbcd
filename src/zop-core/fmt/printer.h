// The JSON printer of the filter language. Unlike the data library's writer it has a text for every value, and that
// text is always valid UTF-8: typed arrays are nested arrays, extension values are objects, NaN is null, and an
// infinity is the largest double.
#pragma once

#include <functional>
#include <string>

#include "platform/byte_buffer.h"
#include "vemk/value/value.h"
#include "zop-core/fmt/print_options.h"

namespace zop {

/// Keeps the buffer small while a large value is printed.
struct Drain {
  size_t threshold;
  /// Called whenever the buffer has reached `threshold` bytes, normally to write and clear it. False stops the printer.
  std::function<bool(ByteBuffer&)> take;
};

/// How far past the threshold the buffer fills before the drain is called, where no line is indented by more than
/// 12 KiB.
inline constexpr size_t DRAIN_OVERSHOOT = 64 * KIB;

/// Appends the text of `value`, without a final line feed.
void print_value(const Value& value, const PrintOptions& options, ByteBuffer& out);

/// The same; false if `drain` stopped it. The end of the text is left in `out`. All that printing allocates, it does
/// before it first calls the drain, if `out` has room for `threshold` and `DRAIN_OVERSHOOT` bytes more (and the value
/// is not so deep that it needs more stack): running out of memory never stops it once some of the value has gone.
bool print_value(const Value& value, const PrintOptions& options, ByteBuffer& out, const Drain& drain);

/// The text of `value`; without options, its compact text.
std::string value_to_json(const Value& value, const PrintOptions& options = compact_print_options());

/// The compact text as a string of the language.
String compact_json(const Value& value);

/// The lossy text of a string, and the compact JSON text of anything else: what interpolation inserts.
String value_to_text(const Value& value);

}  // namespace zop
