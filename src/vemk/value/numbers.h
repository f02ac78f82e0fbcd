// Between numbers as values and numbers as the bytes of an element type.
#pragma once

#include <type_traits>

#include "platform/arithmetic.h"
#include "vemk/value/ndarray.h"

namespace zop {

/// A number of `type` from what `with_storage_type` stores it as. Only the integer types give integers.
template <class T>
Value number_from_stored(T stored, ElementType type) {
  if constexpr (std::is_integral_v<T>) {
    if (std::is_signed_v<T>) return Value::from_i64(static_cast<int64_t>(stored), type);
    if (is_integer_type(type)) return Value::from_u64(static_cast<uint64_t>(stored), type);
  }
  return Value::from_f64(static_cast<double>(stored), type);
}

inline Value load_number(const uint8_t* from, ElementType type, std::endian order = std::endian::little) {
  return with_storage_type(type, [&]<class T>(T) {
    return number_from_stored(order == std::endian::little ? load_le<T>(from) : load_be<T>(from), type);
  });
}

/// The element at `index` in storage order; of a complex element, the real part.
inline Value ndarray_element_number(const NdArray& array, size_t index) {
  return load_number(&array.bytes()[index * array.element_size()], array.element_type);
}

/// An integer as it is. A double is truncated, and saturates at 64 bits.
inline Int128 number_as_integer(const Value& number) {
  switch (number.number_kind()) {
    case NumberKind::Signed: return number.i64();
    case NumberKind::Unsigned: return number.u64();
    default: break;
  }
  if (number.f64() < 0) return saturating_cast<int64_t>(number.f64());
  return saturating_cast<uint64_t>(number.f64());
}

/// Stores `number` little-endian; an integer type takes its low bytes.
inline void store_number(uint8_t* to, const Value& number, ElementType type) {
  with_storage_type(type, [&]<class T>(T) {
    if constexpr (std::is_integral_v<T>) {
      store_le(to, static_cast<T>(number_as_integer(number)));
    } else if constexpr (std::is_floating_point_v<T>) {
      store_le(to, static_cast<T>(number.to_double()));
    } else {
      store_le(to, Float16::from_double(number.to_double()));
    }
  });
}

/// The least and the greatest of some integers and 0.
struct IntegerRange {
  Int128 least = 0;
  Int128 greatest = 0;

  void include(Int128 value) {
    if (value < least) least = value;
    if (value > greatest) greatest = value;
  }

  bool fits(ElementType integer_type) const {
    const bool is_signed = is_signed_integer_type(integer_type);
    const Int128 limit = Int128{1} << (8 * element_width(integer_type) - is_signed);
    return least >= (is_signed ? -limit : 0) && greatest < limit;
  }

  /// The first of `types` that the range fits.
  std::optional<ElementType> first_fit(std::span<const ElementType> types) const {
    for (const ElementType type : types) {
      if (fits(type)) return type;
    }
    return std::nullopt;
  }
};

}  // namespace zop
