#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zop {

/// The type of a typed array's elements, and the width that a number had where it came from.
enum class ElementType : uint8_t {
  Int8,
  Uint8,
  Int16,
  Uint16,
  Int32,
  Uint32,
  Int64,
  Uint64,
  Half,
  Single,
  Double,
  Logical,
  Char,
  Byte,  ///< BJData's byte, which only its marker tells from `Uint8`
};

struct ElementTypeInfo {
  std::string_view name;
  uint8_t width;
  char marker;  ///< in BJData
};

inline constexpr ElementTypeInfo ELEMENT_TYPES[] = {
    {"int8", 1, 'i'},   {"uint8", 1, 'U'},   {"int16", 2, 'I'},  {"uint16", 2, 'u'}, {"int32", 4, 'l'},
    {"uint32", 4, 'm'}, {"int64", 8, 'L'},   {"uint64", 8, 'M'}, {"half", 2, 'h'},   {"single", 4, 'd'},
    {"double", 8, 'D'}, {"logical", 1, 'T'}, {"char", 1, 'C'},   {"uint8", 1, 'B'},
};

constexpr std::string_view element_name(ElementType type) { return ELEMENT_TYPES[static_cast<size_t>(type)].name; }
constexpr size_t element_width(ElementType type) { return ELEMENT_TYPES[static_cast<size_t>(type)].width; }
constexpr char element_marker(ElementType type) { return ELEMENT_TYPES[static_cast<size_t>(type)].marker; }

/// `Int8` to `Uint64`; not the one-byte types `Logical`, `Char` and `Byte`.
constexpr bool is_integer_type(ElementType type) { return type <= ElementType::Uint64; }
constexpr bool is_signed_integer_type(ElementType type) {
  return is_integer_type(type) && static_cast<int>(type) % 2 == 0;
}
constexpr bool is_float_type(ElementType type) { return type >= ElementType::Half && type <= ElementType::Double; }

/// Also knows "bool", "byte", "float16", "float32" and "float64".
std::optional<ElementType> element_type_from_name(std::string_view name);
std::optional<ElementType> element_type_from_marker(uint8_t marker);

/// An IEEE 754 binary16 number.
struct Float16 {
  uint16_t bits;

  /// Rounds to single precision first, and from there to nearest, ties to even.
  static Float16 from_double(double value);
  explicit operator double() const;
};

/// Calls `function` with a zero of the C++ type that stores `type`, so that a loop can be compiled for each type.
/// `Logical`, `Char` and `Byte` are stored as `uint8_t`.
template <class Function>
decltype(auto) with_storage_type(ElementType type, Function&& function) {
  switch (type) {
    case ElementType::Int8: return function(int8_t{});
    case ElementType::Int16: return function(int16_t{});
    case ElementType::Uint16: return function(uint16_t{});
    case ElementType::Int32: return function(int32_t{});
    case ElementType::Uint32: return function(uint32_t{});
    case ElementType::Int64: return function(int64_t{});
    case ElementType::Uint64: return function(uint64_t{});
    case ElementType::Half: return function(Float16{});
    case ElementType::Single: return function(float{});
    case ElementType::Double: return function(double{});
    default: return function(uint8_t{});
  }
}

}  // namespace zop
