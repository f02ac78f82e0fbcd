// A list of numbers in MessagePack, read straight into the storage of a typed array. Each item is a type byte and a
// big-endian number, or a fixed integer or a boolean in the type byte itself; the conversions give what a JData
// decode would make of the item if it were read as a value first.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#include "platform/bytes.h"
#include "vemk/msgpack/format.h"
#include "vemk/value/ndops.h"

namespace zop::msgpack {

/// A float item is read as a double, which quiets a signalling NaN. A conversion straight back to a float may leave
/// the widening out, so the quieting is done here.
inline float as_widened(float number) {
  constexpr uint32_t QUIET_BIT = 0x00400000;
  const uint32_t bits = std::bit_cast<uint32_t>(number);
  return (bits & 0x7fffffff) > 0x7f800000 ? std::bit_cast<float>(bits | QUIET_BIT) : number;
}

/// An element of a typed array of `To`, as `convert_elements` would convert the number from its own type.
template <class To>
struct AsElement {
  using Stored = To;

  template <class From>
  static To of(From number) {
    if constexpr (std::is_same_v<From, float>) {
      return convert_number<To>(as_widened(number));
    } else {
      return convert_number<To>(number);
    }
  }
};

/// A byte of a compressed payload: the low 8 bits of the number, truncated, as a decode takes a list of them.
struct AsPayloadByte {
  using Stored = uint8_t;

  template <class From>
  static uint8_t of(From number) {
    return static_cast<uint8_t>(saturating_cast<int64_t>(static_cast<double>(number)));
  }
};

/// Stores the numbers of a list as `Conversion` makes them. The items of a list mostly come in runs of one type, and
/// each run takes a loop of its own.
template <class Conversion>
struct NumberRuns {
  using To = typename Conversion::Stored;

  const uint8_t* next;
  const uint8_t* end;
  uint8_t* out;

  /// Stores `count` items, unless one is not a number or a boolean, or is cut short.
  bool read(uint64_t count) {
    uint8_t* const stop = out + count * sizeof(To);
    while (out != stop) {
      const uint8_t* const before = next;
      if (next != end) read_run(*next, stop);
      if (next == before) return false;
    }
    return true;
  }

  /// After `read` failed: whether the bytes ended inside the list, rather than at an item that is no number.
  bool ran_out() const {
    if (next == end) return true;
    const uint8_t type = *next;
    const auto held = static_cast<size_t>(end - next);
    return type >= Float32 && type <= Int64 && held <= element_width(NUMBER_TYPES[type - Float32]);
  }

  void read_run(uint8_t type, const uint8_t* stop) {
    if (type < FixMap) return read_bytes(stop, [](uint8_t byte) { return byte < FixMap; });
    if (type >= NegativeFixInt) return read_bytes(stop, [](uint8_t byte) { return byte >= NegativeFixInt; });
    switch (type) {
      case False:
      case True: return read_bytes(stop, [](uint8_t byte) { return byte == False || byte == True; });
      case Float32: return read_wide<float>(type, stop);
      case Float64: return read_wide<double>(type, stop);
      case Uint8: return read_wide<uint8_t>(type, stop);
      case Uint16: return read_wide<uint16_t>(type, stop);
      case Uint32: return read_wide<uint32_t>(type, stop);
      case Uint64: return read_wide<uint64_t>(type, stop);
      case Int8: return read_wide<int8_t>(type, stop);
      case Int16: return read_wide<int16_t>(type, stop);
      case Int32: return read_wide<int32_t>(type, stop);
      case Int64: return read_wide<int64_t>(type, stop);
      default: return;
    }
  }

  /// Items that are one byte each: fixed integers, or booleans as 0 and 1.
  void read_bytes(const uint8_t* stop, const auto& is_in_run) {
    for (; out != stop && next != end && is_in_run(*next); ++next, out += sizeof(To)) {
      if (*next == False || *next == True) {
        store_le(out, Conversion::of(uint8_t{*next == True}));
      } else {
        store_le(out, *next < FixMap ? Conversion::of(*next) : Conversion::of(static_cast<int8_t>(*next)));
      }
    }
  }

  /// Items of a type byte and a big-endian `Stored`.
  template <class Stored>
  void read_wide(uint8_t type, const uint8_t* stop) {
    for (; out != stop && static_cast<size_t>(end - next) > sizeof(Stored) && *next == type;
         next += 1 + sizeof(Stored), out += sizeof(To)) {
      store_le(out, Conversion::of(load_be<Stored>(next + 1)));
    }
  }
};

}  // namespace zop::msgpack
