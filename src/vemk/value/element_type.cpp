/*
 * Maps type names and BJData markers to element types, and converts between doubles and the bits
 * of a half. Both look-ups end in find_type, which searches one column of ELEMENT_TYPES. Float16
 * treats exponent and fraction as one integer, so that normal and subnormal numbers share a
 * formula.
 */
#include "vemk/value/element_type.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zop {
namespace {

constexpr std::pair<std::string_view, ElementType> ALIASES[] = {
    {"bool", ElementType::Logical},   {"byte", ElementType::Byte},      {"float16", ElementType::Half},
    {"float32", ElementType::Single}, {"float64", ElementType::Double},
};

template <class Field>
std::optional<ElementType> find_type(Field ElementTypeInfo::* field, Field wanted) {
  // The row number becomes the enum value, so the table must keep the order of ElementType. The
  // first match wins: "uint8" gives Uint8, and Byte is reached by its alias or its marker.
  const ElementTypeInfo* row = std::ranges::find(ELEMENT_TYPES, wanted, field);
  if (row == std::end(ELEMENT_TYPES)) return std::nullopt;
  return static_cast<ElementType>(row - ELEMENT_TYPES);
}

// A half is a sign, 5 bits of exponent biased by 15, and 10 bits of fraction.
constexpr uint16_t HALF_SIGN = 0x8000;
constexpr uint16_t HALF_INFINITY = 0x7C00;
constexpr uint16_t HALF_NAN = 0x7E00;
constexpr int HALF_FRACTION_BITS = 10;
constexpr int HALF_MIN_EXPONENT = -14;

}  // namespace

std::optional<ElementType> element_type_from_name(std::string_view name) {
  for (const auto& [alias, type] : ALIASES) {
    if (name == alias) return type;
  }
  return find_type(&ElementTypeInfo::name, name);
}

std::optional<ElementType> element_type_from_marker(uint8_t marker) {
  return find_type(&ElementTypeInfo::marker, static_cast<char>(marker));
}

Float16 Float16::from_double(double value) {
  const uint16_t sign = std::signbit(value) ? HALF_SIGN : 0;
  const float magnitude = std::abs(static_cast<float>(value));
  if (std::isnan(magnitude)) return {static_cast<uint16_t>(sign | HALF_NAN)};
  // 65520 lies halfway between 65504, the largest finite half, and 65536; the tie goes to
  // infinity.
  if (magnitude >= 65520.0f) return {static_cast<uint16_t>(sign | HALF_INFINITY)};
  // The significand's leading one, and any carry out of its rounding, add themselves to the exponent field.
  const int exponent = std::max(std::ilogb(magnitude), HALF_MIN_EXPONENT);
  // For 1.0 the exponent is 0 and the significand 1024, which gives (14 << 10) + 1024 = 0x3C00.
  const auto significand = static_cast<int>(std::nearbyint(std::ldexp(magnitude, HALF_FRACTION_BITS - exponent)));
  return {static_cast<uint16_t>(sign | (((exponent - HALF_MIN_EXPONENT) << HALF_FRACTION_BITS) + significand))};
}

Float16::operator double() const {
  const int unsigned_bits = bits & ~HALF_SIGN;
  if (unsigned_bits > HALF_INFINITY) return std::numeric_limits<double>::quiet_NaN();
  const int scale = std::max((unsigned_bits >> HALF_FRACTION_BITS) - 1, 0);
  // 0x3C00 has scale 14 and significand 1024, and (1024 << 14) * 2^-24 is 1. A subnormal has scale
  // 0 and no leading one.
  const int64_t significand = unsigned_bits - (scale << HALF_FRACTION_BITS);
  const double magnitude = unsigned_bits == HALF_INFINITY ? std::numeric_limits<double>::infinity()
                                                          : static_cast<double>(significand << scale) * 0x1p-24;
  return bits & HALF_SIGN ? -magnitude : magnitude;
}

}  // namespace zop
