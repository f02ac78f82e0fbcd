// Texts that show what JSON cannot: types, shapes, extension values and raw bytes.
#pragma once

#include <fmt/format.h>

#include <concepts>
#include <string>

#include "vemk/json/escape.h"
#include "vemk/value/numbers.h"

namespace zop {

/// `bytes` with a space and two hexadecimal digits in place of each that is not a visible character.
inline std::string spelled(Bytes bytes) {
  std::string text;
  for (const uint8_t byte : bytes)
    text += byte > ' ' && byte < 0x7F ? fmt::format("{:c}", byte) : fmt::format(" {:02x}", byte);
  return text;
}

/// The reverse of `spelled`: "SU 02ab" is four characters with the byte 2 in their middle.
inline ByteBuffer from_spelled(std::string_view text) {
  ByteBuffer bytes;
  for (size_t i = 0; i < text.size(); i += text[i] == ' ' ? 3 : 1) {
    bytes.push_back(
        static_cast<uint8_t>(text[i] == ' ' ? std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16) : text[i]));
  }
  return bytes;
}

enum class Detail {
  Content,    ///< a typed array looks like nested arrays, and all numbers alike
  Arrays,     ///< a typed array shows its type, dimensions and order, and its elements as they are stored
  Everything  ///< a number shows its type as well
};

namespace value_text_detail {

inline std::string joined(size_t count, const auto& text_of) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += (i > 0 ? "," : "") + text_of(i);
  return text;
}

inline std::string_view type_text(ElementType type) { return type == ElementType::Byte ? "byte" : element_name(type); }

inline std::string number_text(const Value& number) {
  if (!number.is_f64()) return fmt::format("{}", number_as_integer(number));
  return number.f64() != number.f64() ? "nan" : fmt::format("{}", number.f64());
}

inline std::string elements_text(const NdArray& array, size_t first, size_t count) {
  const size_t width = element_width(array.element_type);
  return joined(count << array.complex, [&](size_t i) {
    return number_text(load_number(&array.bytes()[first * array.element_size() + i * width], array.element_type));
  });
}

inline std::string nested_text(const NdArray& array, size_t axis, size_t first) {
  if (axis == array.dims.size()) return elements_text(array, first, 1);
  const uint64_t stride = element_strides(array.dims, array.column_major)[axis];
  return "[" + joined(array.dims[axis], [&](size_t i) { return nested_text(array, axis + 1, first + i * stride); }) +
         "]";
}

}  // namespace value_text_detail

/// Like JSON, with 5:uint8, int16[2,1]F(1,2) for a column-major array, big(12) and ext(5:ab).
inline std::string value_text(const Value& value, Detail detail = Detail::Arrays) {
  using namespace value_text_detail;
  const auto item_text = [&](size_t i) { return value_text(value.array()[i], detail); };
  const auto member_text = [&](size_t i) {
    return json_quote(value.object()[i].key) + ":" + value_text(value.object()[i].value, detail);
  };
  switch (value.kind()) {
    case ValueKind::Null: return "null";
    case ValueKind::Boolean: return value.boolean() ? "true" : "false";
    case ValueKind::String: return json_quote(value.text());
    case ValueKind::Bignum: return fmt::format("big({})", value.text());
    case ValueKind::Extension:
      return fmt::format("ext({}:{})", value.extension().type, spelled(value.extension().data));
    case ValueKind::Array: return "[" + joined(value.array().size(), item_text) + "]";
    case ValueKind::Object: return "{" + joined(value.object().size(), member_text) + "}";
    case ValueKind::Number:
      if (detail != Detail::Everything) return number_text(value);
      return fmt::format("{}:{}", number_text(value), type_text(value.element_type()));
    case ValueKind::NdArray: break;
  }
  const NdArray& array = value.ndarray();
  if (detail == Detail::Content) return nested_text(array, 0, 0);
  return fmt::format("{}{}[{}]{}({})", array.complex ? "complex " : "", type_text(array.element_type),
                     fmt::join(array.dims, ","), array.column_major ? "F" : "",
                     elements_text(array, 0, array.element_count()));
}

/// The text of the value, or that of the error.
inline std::string value_text(const std::same_as<Result<Value>> auto& result, Detail detail = Detail::Arrays) {
  return result ? value_text(*result, detail) : result.error().text();
}

/// The spelling of the bytes, or the text of the error.
inline std::string written_text(const Result<ByteBuffer>& result) {
  return result ? spelled(*result) : result.error().text();
}

/// `levels` arrays or objects, one within the other, around `core`.
inline Value nested_value(size_t levels, ValueKind kind, Value core = Value()) {
  for (; levels > 0; --levels) core = kind == ValueKind::Array ? Value(Array{core}) : Value(ObjectMap{{"a", core}});
  return core;
}

}  // namespace zop
