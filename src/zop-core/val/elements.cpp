/*
 * Converts between values and the raw little-endian elements of typed arrays. Reading picks the
 * storage type from the element type and tags the number with it. Writing first tries a lossless
 * store and only then coerces through a double. Both writers leave the element's bytes untouched
 * when they return false.
 */
#include "zop-core/val/elements.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/arithmetic.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

/// The `T` nearest to `number`.
template <class T>
T nearest(double number) {
  if constexpr (std::is_integral_v<T>) {
    return saturating_cast<T>(number);
  } else if constexpr (std::is_same_v<T, Float16>) {
    return Float16::from_double(number);
  } else {
    return static_cast<T>(number);
  }
}

template <std::integral T>
std::optional<T> exactly(const Value& number) {
  using Limits = std::numeric_limits<T>;
  // Integers are compared at 128 bits, so a negative number or one above the signed 64-bit range
  // is checked against the limits of T without wrapping.
  if (is_integer(number)) {
    const Int128 integer = integer_value(number);
    return integer >= Limits::min() && integer <= Limits::max() ? std::optional(static_cast<T>(integer)) : std::nullopt;
  }
  // The largest 64-bit integers are no doubles, but the powers of two that follow them are.
  constexpr double BEYOND = static_cast<double>(Int128{Limits::max()} + 1);
  // The round trip rejects fractions and values out of range: for int8_t, 2.5 becomes 2 and 300
  // becomes 127, and neither equals its source. For int64_t, 2^63 saturates to 2^63-1, which as a
  // double is 2^63 again, so only the test against BEYOND rejects it.
  const T integer = saturating_cast<T>(number.f64());
  return static_cast<double>(integer) == number.f64() && number.f64() < BEYOND ? std::optional(integer) : std::nullopt;
}

template <class T>
std::optional<T> exactly(const Value& number) {
  const double wide = number.to_double();
  // An integer that a double cannot hold is refused before narrowing: 2^53+1 would become 2^53.
  if (is_integer(number) && static_cast<Int128>(wide) != integer_value(number)) return std::nullopt;
  const T narrow = nearest<T>(wide);
  // NaN never equals itself, so it is let through explicitly.
  return static_cast<double>(narrow) == wide || std::isnan(wide) ? std::optional(narrow) : std::nullopt;
}

}  // namespace

Value decode_element(ElementType type, const uint8_t* element) {
  if (type == ElementType::Logical) return Value::from_bool(*element != 0);
  if (type == ElementType::Char) return String(as_text({element, 1}));
  // A Byte is read as a Uint8, and the resulting number remembers Uint8 as its type.
  if (type == ElementType::Byte) type = ElementType::Uint8;
  return with_storage_type(type, [&]<class T>(T) { return element_value(load_le<T>(element), type); });
}

bool store_element_exact(ElementType type, const Value& value, uint8_t* element) {
  const auto store = [&](auto bits) {
    store_le(element, bits);
    return true;
  };
  if (type == ElementType::Logical) return value.is_bool() && store(value.boolean());
  if (type == ElementType::Char) return value.is_string() && value.text().size() == 1 && store(value.text().front());
  return value.is_number() && with_storage_type(type, [&]<class T>(T) {
           const std::optional<T> exact = exactly<T>(value);
           return exact && store(*exact);
         });
}

bool store_element(ElementType type, const Value& value, uint8_t* element) {
  // The exact attempt must come first: a 64-bit integer such as 2^53+1 would lose its last digit
  // on the way through the double below.
  if (store_element_exact(type, value, element)) return true;
  if (type == ElementType::Char || !(is_numeric(value) || value.is_bool())) return false;
  const double number = value.is_bool() ? value.boolean() : number_as_f64(value);
  if (type == ElementType::Logical) {
    *element = number != 0;
  } else {
    with_storage_type(type, [&]<class T>(T) { store_le(element, nearest<T>(number)); });
  }
  return true;
}

}  // namespace zop
