#pragma once

#include <array>

#include "vemk/value/element_type.h"

namespace zop::bjdata {

inline constexpr uint8_t NO_OP = 'N';

inline constexpr auto FIXED_WIDTH_TYPES = [] {
  std::array<std::optional<ElementType>, 256> types;
  for (size_t code = 0; code < std::size(ELEMENT_TYPES); ++code) {
    types[static_cast<uint8_t>(ELEMENT_TYPES[code].marker)] = static_cast<ElementType>(code);
  }
  types['T'] = std::optional<ElementType>();
  return types;
}();

/// The type of a marker whose payload is one element. T has no payload, so it is not among them.
constexpr std::optional<ElementType> fixed_width_type(uint8_t marker) { return FIXED_WIDTH_TYPES[marker]; }

constexpr std::optional<ElementType> integer_type(uint8_t marker) {
  const std::optional<ElementType> type = fixed_width_type(marker);
  return type && is_integer_type(*type) ? type : std::nullopt;
}

constexpr uint8_t marker_of(ElementType type) { return static_cast<uint8_t>(element_marker(type)); }
constexpr uint8_t logical_marker(bool value) { return value ? 'T' : 'F'; }

/// The smallest unsigned type that holds `count`.
constexpr ElementType unsigned_type_for(uint64_t count) {
  if (count <= UINT8_MAX) return ElementType::Uint8;
  if (count <= UINT16_MAX) return ElementType::Uint16;
  return count <= UINT32_MAX ? ElementType::Uint32 : ElementType::Uint64;
}

}  // namespace zop::bjdata
