// MessagePack's type bytes. All numbers are big-endian. The format leaves 0xC1 unused; zop has these forms behind it:
//     C1 01 keys and values C1 00        a map of unknown length
//     C1 C3 values C1 C2                 an array of unknown length
//     C1 type rank dims elements         a typed array: a number's type byte, one byte, four for each dimension
#pragma once

#include <cstdint>

#include "vemk/value/element_type.h"

namespace zop::msgpack {

/// A form with a 16-bit length follows the one with an 8-bit length, and so on.
enum TypeByte : uint8_t {
  FixMap = 0x80,
  FixArray = 0x90,
  FixString = 0xA0,
  Nil = 0xC0,
  OwnForm = 0xC1,
  False = 0xC2,
  True = 0xC3,
  Binary8 = 0xC4,
  Binary16,
  Binary32,
  Extension8 = 0xC7,
  Extension16,
  Extension32,
  Float32 = 0xCA,
  Float64,
  Uint8 = 0xCC,
  Uint16,
  Uint32,
  Uint64,
  Int8 = 0xD0,
  Int16,
  Int32,
  Int64,
  FixExtension1 = 0xD4,
  FixExtension16 = 0xD8,
  String8 = 0xD9,
  String16,
  String32,
  Array16 = 0xDC,
  Array32,
  Map16 = 0xDE,
  Map32,
  NegativeFixInt = 0xE0,
};

// What follows `OwnForm`, unless it is the type of a number.
inline constexpr uint8_t CLOSE_MAP = 0x00;
inline constexpr uint8_t OPEN_MAP = 0x01;
inline constexpr uint8_t CLOSE_ARRAY = 0xC2;
inline constexpr uint8_t OPEN_ARRAY = 0xC3;

/// The element types of the type bytes from `Float32` to `Int64`.
inline constexpr ElementType NUMBER_TYPES[] = {
    ElementType::Single, ElementType::Double, ElementType::Uint8, ElementType::Uint16, ElementType::Uint32,
    ElementType::Uint64, ElementType::Int8,   ElementType::Int16, ElementType::Int32,  ElementType::Int64,
};

}  // namespace zop::msgpack
