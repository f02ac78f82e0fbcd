/*
 * Encodes a value as MessagePack by walking it depth first and appending to one buffer. Lengths
 * and integers take the shortest form that holds them, whatever width they had in memory. Numeric
 * arrays become nested lists or, with `typed_arrays`, the 0xC1 form that the reader of this format
 * understands. An error may leave a partial encoding in the buffer, which `msgpack_write` drops
 * together with the writer.
 */
#include "vemk/msgpack/writer.h"

#include <algorithm>
#include <cmath>

#include "platform/stack.h"
#include "vemk/msgpack/format.h"
#include "vemk/value/ndops.h"
#include "vemk/value/numbers.h"

namespace zop {
namespace msgpack {
namespace {

/// The headers of one kind of value.
struct HeaderForms {
  uint8_t fixed = 0;       ///< the type byte that a short length is added to
  size_t fixed_limit = 0;  ///< the first length that is not short
  bool has_8_bit = true;
  uint8_t with_16_bits;
};

// The 8-bit and 32-bit forms are the type bytes just before and after `with_16_bits`: 0xD9 and
// 0xDB around 0xDA.
constexpr HeaderForms STRING{.fixed = FixString, .fixed_limit = 32, .with_16_bits = String16};
// There is no 8-bit form, and the byte before `Array16` is `String32`, so `has_8_bit` must be
// false here. The same goes for `MAP`, whose neighbour is `Array32`.
constexpr HeaderForms ARRAY{.fixed = FixArray, .fixed_limit = 16, .has_8_bit = false, .with_16_bits = Array16};
constexpr HeaderForms MAP{.fixed = FixMap, .fixed_limit = 16, .has_8_bit = false, .with_16_bits = Map16};
// A `fixed_limit` of 0 means that no length counts as short, so `fixed` is not used.
constexpr HeaderForms BINARY{.with_16_bits = Binary16};
constexpr HeaderForms EXTENSION{.with_16_bits = Extension16};

class Writer {
 public:
  explicit Writer(MsgpackWriteOptions options) : options_(options) {}

  // Moves the buffer out, so it is called once, after `write` has succeeded.
  ByteBuffer finish() { return std::move(out_); }

  Result<void> write(const Value& value) {
    switch (value.kind()) {
      case ValueKind::Null: out_.push_back(Nil); break;
      case ValueKind::Boolean: out_.push_back(value.boolean() ? True : False); break;
      case ValueKind::Number: write_number(value); break;
      case ValueKind::String:
      // A bignum goes out as a string of its text, and so reads back as a string.
      case ValueKind::Bignum: return write_bytes(STRING, as_bytes(value.text()));
      // Containers recurse through `write`, so each level goes through `with_stack`.
      case ValueKind::Array: return with_stack([&] { return write_array(value.array()); });
      case ValueKind::Object: return with_stack([&] { return write_map(value.object()); });
      case ValueKind::NdArray: return write_ndarray(value.ndarray());
      case ValueKind::Extension: return write_extension(value.extension());
    }
    return {};
  }

 private:
  template <class T>
  void write_typed(int type, T payload) {
    // Room for the type byte and the number is made in one step. `type` is an `int` because
    // callers compute it from a neighbouring form.
    uint8_t* to = out_.extend(1 + sizeof payload);
    *to = static_cast<uint8_t>(type);
    store_be(to + 1, payload);
  }

  // An array of 20 items is past the fixed forms and has no 8-bit one, so it starts 0xDC 0x00
  // 0x14. A string of 32 bytes starts 0xD9 0x20. A length that fits no form fails before anything
  // is written.
  Result<void> write_header(const HeaderForms& forms, uint64_t length) {
    if (length < forms.fixed_limit) {
      out_.push_back(static_cast<uint8_t>(forms.fixed + length));
    } else if (length <= UINT8_MAX && forms.has_8_bit) {
      write_typed(forms.with_16_bits - 1, static_cast<uint8_t>(length));
    } else if (length <= UINT16_MAX) {
      write_typed(forms.with_16_bits, static_cast<uint16_t>(length));
    } else if (length <= UINT32_MAX) {
      write_typed(forms.with_16_bits + 1, static_cast<uint32_t>(length));
    } else {
      return malformed("msgpack: a length or count is above 2^32 - 1");
    }
    return {};
  }

  Result<void> write_bytes(const HeaderForms& forms, Bytes bytes) {
    // Grows the buffer once for header and content. Binary data never come this way, since their
    // limit is 0.
    if (bytes.size() < forms.fixed_limit) [[likely]] {
      uint8_t* to = out_.extend(1 + bytes.size());
      *to = static_cast<uint8_t>(forms.fixed + bytes.size());
      copy_short_bytes(to + 1, bytes);
      return {};
    }
    TRY(write_header(forms, bytes.size()));
    out_.append(bytes);
    return {};
  }

  // 127 is its own type byte, while 128 needs two bytes, 0xCC 0x80.
  void write_unsigned(uint64_t value) {
    if (value < FixMap) return out_.push_back(static_cast<uint8_t>(value));
    if (value <= UINT8_MAX) return write_typed(Uint8, static_cast<uint8_t>(value));
    if (value <= UINT16_MAX) return write_typed(Uint16, static_cast<uint16_t>(value));
    if (value <= UINT32_MAX) return write_typed(Uint32, static_cast<uint32_t>(value));
    write_typed(Uint64, value);
  }

  // `Int128` covers the ranges of both signed and unsigned 64-bit integers, so one function serves
  // all integer types.
  void write_integer(Int128 value) {
    if (value >= 0) return write_unsigned(static_cast<uint64_t>(value));
    // 0xE0 as a signed byte is -32, the lowest fixed integer. -32 is written as 0xE0, -33 as 0xD0
    // 0xDF.
    if (value >= static_cast<int8_t>(NegativeFixInt)) return out_.push_back(static_cast<uint8_t>(value));
    if (value >= INT8_MIN) return write_typed(Int8, static_cast<int8_t>(value));
    if (value >= INT16_MIN) return write_typed(Int16, static_cast<int16_t>(value));
    if (value >= INT32_MIN) return write_typed(Int32, static_cast<int32_t>(value));
    write_typed(Int64, static_cast<int64_t>(value));
  }

  void write_double(double value) {
    // Up to 2^53 a whole double converts to an integer exactly: 3.0 becomes the single byte 0x03.
    // NaN and the infinities fail the first comparison, so the cast below sees only numbers in
    // range.
    if (options_.narrow_numbers && std::abs(value) <= 0x1p53 && value == std::trunc(value)) {
      return write_integer(static_cast<int64_t>(value));
    }
    write_typed(Float64, value);
  }

  void write_number(const Value& number) {
    const ElementType type = number.element_type();
    if (is_integer_type(type) || type == ElementType::Byte) return write_integer(number_as_integer(number));
    if (type == ElementType::Double) return write_double(number.to_double());
    // What is left goes out as a `Float32`, since MessagePack has no narrower float.
    write_typed(Float32, static_cast<float>(number.to_double()));
  }

  Result<void> write_array(const Array& items) {
    TRY(write_header(ARRAY, items.size()));
    for (const Value& item : items) TRY(write(item));
    return {};
  }

  Result<void> write_map(const ObjectMap& members) {
    TRY(write_header(MAP, members.size()));
    for (const Entry& member : members) {
      // Keys are written as strings, even those that were numbers or nil when they were read.
      TRY(write_bytes(STRING, as_bytes(member.key)));
      TRY(write(member.value));
    }
    return {};
  }

  Result<void> write_extension(const Extension& extension) {
    // Signed and unsigned readings of the type byte are both accepted: 200 and -56 give the same
    // byte, 0xC8.
    if (extension.type < INT8_MIN || extension.type > UINT8_MAX) {
      return malformed("msgpack: an extension type outside -128 to 255");
    }
    const size_t length = extension.data.size();
    // Lengths 1, 2, 4, 8 and 16 have type bytes of their own: 4 gives 0xD4 + 2 = 0xD6. Zero has no
    // single bit, so empty data take `Extension8` with a length of 0.
    if (std::has_single_bit(length) && length <= 16) {
      out_.push_back(static_cast<uint8_t>(FixExtension1 + std::countr_zero(length)));
    } else {
      TRY(write_header(EXTENSION, length));
    }
    out_.push_back(static_cast<uint8_t>(extension.type));
    out_.append(extension.data.bytes());
    return {};
  }

  Result<void> write_ndarray(const NdArray& array) {
    if (array.complex) return malformed("msgpack: complex arrays have no MessagePack form; encode them as JData first");
    if (array.element_type == ElementType::Byte && array.dims.size() == 1) return write_bytes(BINARY, array.bytes());
    // The forms below take the elements in row order, so a transposed array is reordered first.
    // The second call must find it no longer transposed, or the recursion would not end.
    if (is_transposed(array)) return write_ndarray(ndarray_to_order(array, false));
    if (options_.typed_arrays) return write_typed_array(array);
    // `write_nested` reads `dims[0]`, so an array without dimensions is written as a list of one
    // element.
    return write_nested(array.element_type, array.dims.empty() ? Dims{1} : array.dims, array.bytes());
  }

  Result<void> write_nested(ElementType type, std::span<const uint64_t> dims, Bytes elements) {
    TRY(write_header(ARRAY, dims[0]));
    if (dims.size() == 1) {
      write_elements(type, elements);
      return {};
    }
    for (uint64_t i = 0; i < dims[0]; ++i) {
      // Divided inside the loop, so an extent of 0 never becomes a divisor. For 2 by 3 of `Int16`,
      // 12 bytes make rows of 6, and row 1 starts at byte 6.
      const size_t row_size = elements.size() / dims[0];
      TRY(with_stack([&] { return write_nested(type, dims.subspan(1), elements.subspan(i * row_size, row_size)); }));
    }
    return {};
  }

  void write_elements(ElementType type, Bytes elements) {
    with_storage_type(type, [&]<class T>(T) {
      for (size_t i = 0; i < elements.size(); i += sizeof(T)) {
        // Elements are stored little-endian and are loaded one by one. Integers shrink to the
        // shortest form, so the list does not show the element type.
        const T element = load_le<T>(&elements[i]);
        if constexpr (std::is_integral_v<T>) {
          type == ElementType::Logical ? out_.push_back(element != 0 ? True : False) : write_integer(element);
        } else if constexpr (std::is_same_v<T, double>) {
          write_double(element);
        } else if constexpr (std::is_same_v<T, float>) {
          write_typed(Float32, element);
        } else {
          // A half is widened to a `Float32`.
          write_typed(Float32, static_cast<float>(static_cast<double>(element)));
        }
      }
    });
  }

  Result<void> write_typed_array(const NdArray& array) {
    if (array.dims.size() > UINT8_MAX) return malformed("msgpack: a typed array has at most 255 dimensions");
    ElementType type = array.element_type == ElementType::Half ? ElementType::Single : array.element_type;
    // Whatever has no type byte in the table, such as `Logical` or `Byte`, is marked as `uint8`
    // and reads back as that.
    if (!std::ranges::count(NUMBER_TYPES, type)) type = ElementType::Uint8;
    out_.push_back(OwnForm);
    // The reverse of the reader's table lookup: `Int16` is entry 7, so its byte is 0xCA + 7 =
    // 0xD1.
    out_.push_back(static_cast<uint8_t>(Float32 + (std::ranges::find(NUMBER_TYPES, type) - NUMBER_TYPES)));
    out_.push_back(static_cast<uint8_t>(array.dims.size()));
    for (const uint64_t extent : array.dims) {
      if (extent > UINT32_MAX) return malformed("msgpack: a typed array's dimension is above 2^32 - 1");
      out_.append_be(static_cast<uint32_t>(extent));
    }
    // Both types are passed because they may differ, as when halves are written as singles.
    append_big_endian(out_, array.bytes(), array.element_type, type);
    return {};
  }

  MsgpackWriteOptions options_;
  ByteBuffer out_;
};

}  // namespace
}  // namespace msgpack

Result<ByteBuffer> msgpack_write(const Value& value, MsgpackWriteOptions options) {
  msgpack::Writer writer(options);
  TRY(writer.write(value));
  return writer.finish();
}

}  // namespace zop
