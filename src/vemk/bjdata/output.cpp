/*
 * Turns numbers and counts into marked tokens of BJData or UBJSON. The type comes from stored_type
 * or narrowest_type, and write_marked then puts its marker before the payload. An integer too big
 * for the types of the format becomes the text of a big number. Payloads are stored little-endian
 * and swapped in place for UBJSON.
 */
#include "vemk/bjdata/output.h"

#include <fmt/core.h>

#include <cmath>

#include "vemk/value/ndops.h"

namespace zop::bjdata {
namespace {

using enum ElementType;

// The earliest type that holds the range is taken, so the order matters: 5 goes out as Uint8 and
// -5 as Int8.
constexpr ElementType BJDATA_INTEGERS[] = {Uint8, Int8, Uint16, Int16, Uint32, Int32, Uint64, Int64};
constexpr ElementType UBJSON_INTEGERS[] = {Uint8, Int8, Int16, Int32, Int64};

}  // namespace

ElementType Output::stored_type(ElementType type) const {
  if (!ubjson()) return type == Logical ? Uint8 : type;
  switch (type) {
    case Uint16: return Int32;
    case Uint32:
    case Uint64: return Int64;
    case Half: return Single;
    case Logical:
    case Byte: return Uint8;
    default: return type;
  }
}

std::optional<ElementType> Output::narrowest_type(const IntegerRange& range) const {
  return ubjson() ? range.first_fit(UBJSON_INTEGERS) : range.first_fit(BJDATA_INTEGERS);
}

void Output::write_payload(const Value& number, ElementType type) {
  const MutableBytes payload(extend(element_width(type)), element_width(type));
  store_number(payload.data(), number, type);
  if (ubjson()) swap_element_bytes(payload, type);
}

void Output::write_number(const Value& number) {
  const ElementType type = number.element_type();
  if (options_.narrow_numbers) {
    if (is_integer_type(type)) return write_narrowed(number_as_integer(number));
    const double value = number.to_double();
    if ((type == Single || type == Double) && std::isfinite(value) && value == std::trunc(value)) {
      // From 2^64 on no integer type of either format holds the value; smaller ones fit Int128 and
      // are narrowed.
      if (std::abs(value) >= 0x1p64) return write_digits(fmt::format("{:.0f}", value));
      return write_narrowed(static_cast<Int128>(value));
    }
  }
  if (ubjson() && type == Uint64 && number_as_integer(number) > INT64_MAX) {
    return write_digits(fmt::format("{}", number_as_integer(number)));
  }
  write_marked(number, stored_type(type));
}

void Output::write_long_count(uint64_t count) {
  write_marked(Value::from_u64(count), narrowest_type({.greatest = count}).value_or(Int64));
}

void Output::write_marked(const Value& number, ElementType type) {
  push_back(marker_of(type));
  write_payload(number, type);
}

void Output::write_digits(std::string_view digits) {
  push_back('H');
  write_text(digits);
}

void Output::write_narrowed(Int128 integer) {
  const std::optional<ElementType> type = narrowest_type({integer, integer});
  if (!type) return write_digits(fmt::format("{}", integer));
  // The cast keeps the two's complement: -5 becomes 2^64 - 5, whose low byte 0xFB is -5 as an
  // Int8.
  write_marked(Value::from_u64(static_cast<uint64_t>(integer)), *type);
}

}  // namespace zop::bjdata
