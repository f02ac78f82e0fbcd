// The natives that make and open extension values. The language sees their type as an unsigned number.

#include "platform/arithmetic.h"
#include "zop-core/builtins/table.h"
#include "zop-core/val/items.h"
#include "zop-core/val/nd_build.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

// A negative integer becomes 0 instead of wrapping round to a huge id. Other integers stay exact
// through u64(), and the rest go through a double and are clamped to the range.
uint64_t type_id(const Value& number) {
  if (is_integer(number)) return integer_value(number) < 0 ? 0 : number.u64();
  return saturating_cast<uint64_t>(number_as_f64(number));
}

// A string gives its bytes as they stand. A list gives one byte for each item, so the lengths
// match: a number is clamped, 300 to 255 and -5 to 0, and an item that is not a number becomes 0
// without an error.
EvalResult<ByteBuffer> payload_bytes(const Value& payload) {
  if (payload.is_string()) return ByteBuffer(as_bytes(payload.text()));
  if (!is_list(payload)) return eval_error("ext payload must be a string or a byte array");
  ByteBuffer bytes;
  for (size_t i = 0; i < list_length(payload); ++i) {
    const Value item = list_item(payload, i);
    bytes.push_back(is_numeric(item) ? saturating_cast<uint8_t>(number_as_f64(item)) : 0);
  }
  return bytes;
}

EvalResult<Value> ext(Value, const Value& type, const Value& payload) {
  if (!is_numeric(type)) return eval_error("ext type id must be a number");
  // The unsigned id is stored in its signed form, so 2^64 - 1 is kept as -1. exttype casts it
  // back, and the two casts must stay a pair.
  return extension_new(static_cast<int64_t>(type_id(type)), TRY(payload_bytes(payload)));
}

EvalResult<Value> isext(Value input) { return Value::from_bool(input.is_extension()); }

EvalResult<Value> exttype(Value input) {
  if (!input.is_extension()) return Value();
  // MessagePack's negative types are all near 2^64, where doubles could not tell them apart.
  const auto type = static_cast<uint64_t>(input.extension().type);
  // A stored -1 comes out as 18446744073709551615, a u64.
  return type > MAX_EXACT_INTEGER ? Value::from_u64(type) : count_value(type);
}

EvalResult<Value> extdata(Value input) {
  return input.is_extension() ? nd_from_bytes(input.extension().data) : Value();
}

}  // namespace

NativeTable extension_natives() {
  static constexpr Native TABLE[] = {{"ext", ext}, {"isext", isext}, {"exttype", exttype}, {"extdata", extdata}};
  return TABLE;
}

}  // namespace zop
