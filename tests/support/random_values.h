// Values of every shape for round trips. The same seed always gives the same values.
#pragma once

#include <cmath>
#include <random>
#include <string>

#include "platform/utf8.h"
#include "vemk/value/numbers.h"

namespace zop {

/// What is generated besides nulls, booleans, doubles, 64-bit integers, valid UTF-8, arrays and objects.
struct ValueVariety {
  bool sized_numbers = false;  ///< of every integer and float type
  bool odd_floats = false;     ///< NaN, the infinities and subnormal doubles
  bool raw_bytes = false;      ///< strings that are not UTF-8
  bool bignums = false;
  bool extensions = false;
  // Element types here span the whole numeric range even when `sized_numbers` is off.
  bool typed_arrays = false;  ///< of numbers, in either order, some of them empty
};

// One engine feeds each draw, so a value depends on the seed, the variety and the calls made
// before it. Adding or removing a draw anywhere shifts the values that follow.
class RandomValues {
 public:
  explicit RandomValues(ValueVariety variety = {}, uint64_t seed = 1) : variety_(variety), random_(seed) {}

  Value next(int depth = 4) {
    // At depth 0 only cases 0 to 8 can come up, which leaves out the nested containers of 9 to 12
    // and so ends the recursion.
    switch (below(depth > 0 ? 13 : 9)) {
      case 0: return Value();
      case 1: return Value::from_bool(below(2));
      case 2:
      case 3: return text();
      case 4:
        // Setting the low bit keeps the leading part from being zero, so with the twenty digits
        // after it the number is at least 10^20 + 1, beyond any 64-bit integer.
        return variety_.bignums ? bignum_from_str(std::to_string(random_() | 1) + "00000000000000000001") : text();
      case 5: return variety_.extensions ? extension() : number(number_type());
      case 6: return variety_.typed_arrays ? any_typed_array() : number(number_type());
      case 9: return array_of(below(6), [&] { return next(depth - 1); });
      case 10: return object(depth);
      // The type is drawn once, in the capture, so the numbers of one array share it.
      case 11: return array_of(below(20), [this, type = number_type()] { return number(type); });
      case 12: return array_of(below(9), [this, model = object(depth)] { return similar_to(model); });
      default: return number(number_type());
    }
  }

  Value typed_array(ElementType type, Dims dims, NdLayout layout = {}) {
    NdArray array = ndarray_zeroed(type, std::move(dims), layout).value();
    const MutableBytes bytes = array.storage.mutable_bytes();
    for (size_t i = 0; i < bytes.size(); i += element_width(type)) store_number(&bytes[i], number(type), type);
    return value_from_ndarray(std::move(array));
  }

 private:
  uint64_t below(uint64_t limit) { return random_() % limit; }

  // Relies on the enumerators from 0 up to `Double` having no gaps.
  ElementType any_number_type() { return static_cast<ElementType>(below(static_cast<int>(ElementType::Double) + 1)); }
  ElementType number_type() {
    if (variety_.sized_numbers) return any_number_type();
    return below(2) ? ElementType::Double : ElementType::Int64;
  }

  Value number(ElementType type) {
    if (type == ElementType::Logical) return Value::from_u64(below(2), type);
    if (type == ElementType::Char) return Value::from_u64('a' + below(26), type);
    uint8_t bytes[8];
    if (is_float_type(type) && below(2)) {
      // Multiples of 1/8 from -125 to 124.875: a draw of 1003 gives 0.375.
      store_number(bytes, Value::from_f64((static_cast<double>(below(2000)) - 1000) / 8), type);
    } else {
      const auto bits = static_cast<int64_t>(random_());
      // Two times in three a shift by 0 to 63 varies the magnitude, as random bits alone would
      // nearly always be huge: a shift by 60 leaves -8 to 7.
      store_le(bytes, below(3) ? bits >> below(64) : bits);
    }
    const Value result = load_number(bytes, type);
    const double value = result.to_double();
    // Draws again until the value is zero or normal as a double. Integers pass at once.
    return variety_.odd_floats || value == 0 || std::isnormal(value) ? result : number(type);
  }

  String text() {
    static constexpr std::string_view WORDS[] = {"", "a", "null", "no", "1.5", "- x", "a: b", " #", "~", "two words"};
    // The last three take two, three and four bytes in UTF-8.
    static constexpr char32_t CHARACTERS[] = {0,   '\t', '\n', ' ',  '"',    '\'',   '\\',
                                              'a', 'N',  0x7F, 0xE9, 0x20AC, 0x1F600};
    if (below(2)) return String(WORDS[below(std::size(WORDS))]);
    std::string bytes;
    for (size_t left = below(20) ? below(8) : below(300); left > 0; --left) {
      append_utf8(bytes, CHARACTERS[below(std::size(CHARACTERS))]);
    }
    // The byte 0xFF occurs nowhere in UTF-8, so one is enough to make the string invalid.
    if (variety_.raw_bytes && below(4) == 0) bytes += '\xFF';
    return String(bytes);
  }

  Value extension() {
    const auto type = static_cast<int8_t>(random_());
    return extension_new(type, ByteBuffer(as_bytes(text())));
  }

  Value any_typed_array() {
    Dims dims(1 + below(3));
    // One extent in twenty is 0, which empties the whole array; the others are 2 to 4.
    for (uint64_t& extent : dims) extent = below(20) ? 2 + below(3) : 0;
    const ElementType type = any_number_type();
    return typed_array(type, std::move(dims), {.column_major = below(2) == 0});
  }

  static Value array_of(size_t size, const auto& make_item) {
    Array items;
    while (items.size() < size) items.push_back(make_item());
    return items;
  }

  Value object(int depth) {
    ObjectMap members;
    for (size_t left = below(5); left > 0; --left) {
      // Half of the texts come from ten words, so a key can repeat within an object.
      String key = text();
      object_insert(members, std::move(key), next(depth - 1));
    }
    return members;
  }

  /// Mostly a value with the keys and types of `model`, as the records of a table have.
  Value similar_to(Value model) {
    // One time in fifty, at each level, a value of any kind without nested containers breaks the
    // pattern.
    if (below(50) == 0) return next(0);
    if (model.is_bool()) return Value::from_bool(below(2));
    if (model.is_number()) return number(model.element_type());
    if (model.is_string() && below(2)) return text();
    if (model.is_ndarray()) return typed_array(model.ndarray().element_type, model.ndarray().dims);
    // Only values are replaced, so the keys stay. Nulls, plain arrays and the strings not redrawn
    // skip the loop and come back as they are.
    for (size_t i = 0; model.is_object() && i < model.object().size(); ++i) {
      model.object().mutable_value(i) = similar_to(model.object()[i].value);
    }
    return model;
  }

  ValueVariety variety_;
  std::mt19937_64 random_;
};

}  // namespace zop
