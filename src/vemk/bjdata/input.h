#pragma once

#include <string>

#include "platform/byte_cursor.h"
#include "vemk/bjdata/markers.h"
#include "vemk/bjdata/reader.h"
#include "vemk/value/numbers.h"

namespace zop::bjdata {

/// What follows the # of a typed container.
struct Shape {
  Dims dims;  ///< may be empty, which stands for one element
  bool column_major = false;
};

/// The tokens that values and schemas are made of, and the limits on one read.
class Input : public ByteCursor {
 public:
  Input(Bytes data, const BjdataReadOptions& options);

  const BjdataReadOptions& options() const { return options_; }

  void skip_no_ops() {
    while (consume(NO_OP)) {
    }
  }

  Result<uint8_t> read_byte() {
    if (const std::optional<uint8_t> byte = read_le<uint8_t>()) return *byte;
    return truncated();
  }

  /// Reads the next byte, and fails just past it if it is not `wanted`.
  Result<void> expect(uint8_t wanted, std::string_view problem);

  [[gnu::always_inline]] Result<Bytes> read_items(uint64_t count, uint64_t width = 1) {
    const uint64_t size = saturating_mul(count, width);
    if (const std::optional<Bytes> bytes = take(size)) return *bytes;
    return truncated(size - remaining());
  }

  Result<Value> read_number(ElementType type) {
    return with_storage_type(type, [&]<class T>(T) { return read_stored<T>(type); });
  }

  /// A number of `type`, which `T` stores.
  template <class T>
  [[gnu::always_inline]] Result<Value> read_stored(ElementType type) {
    const std::optional<Bytes> bytes = take(sizeof(T));
    if (!bytes) return truncated();
    return number_from_stored(options_.ubjson ? load_be<T>(bytes->data()) : load_le<T>(bytes->data()), type);
  }

  /// An integer with its marker, from 0 to 2^63 - 1.
  [[gnu::always_inline]] Result<uint64_t> read_count() {
    if (remaining() >= 2 && consume('U')) return *read_le<uint8_t>();
    return read_natural(TRY(read_byte()), "a negative length or count");
  }

  /// A count of things that take at least a byte each.
  Result<uint64_t> read_item_count(std::string_view problem = "a count larger than the data");

  /// A length and that many bytes.
  [[gnu::always_inline]] Result<std::string_view> read_text() {
    // Most texts are short: U, their length and their bytes, which one test and one step cover.
    const Bytes rest = this->rest();
    if (rest.size() >= 2 && rest[0] == 'U' && rest[1] <= rest.size() - 2) [[likely]] {
      skip(2 + rest[1]);
      return as_text(rest.subspan(2, rest[1]));
    }
    return as_text(TRY(read_items(TRY(read_count()))));
  }

  /// A count or a list of dimensions.
  Result<Shape> read_shape();
  Result<uint64_t> element_count(const Shape& shape) const;

  /// Accounts for values that take no bytes of the input, and so are not bounded by its length.
  Result<void> charge_empty_values(uint64_t count);

  /// Goes one level deeper, unless that is too deep.
  [[nodiscard]] bool descend() { return ++depth_ <= options_.max_depth; }
  void ascend() { --depth_; }
  uint64_t depth() const { return depth_; }

  [[gnu::cold]] std::unexpected<DataError> fail(std::string_view problem) const { return fail_at(position(), problem); }
  [[gnu::cold]] static std::unexpected<DataError> fail_at(size_t offset, std::string_view problem);
  /// Fails where a count asks for more than the bytes that are left, which more input may supply.
  /// `bytes_needed` is the least that more input must bring.
  [[gnu::cold]] std::unexpected<DataError> fail_short(std::string_view problem, uint64_t bytes_needed = 1) const;
  [[gnu::cold]] std::unexpected<DataError> truncated(uint64_t bytes_needed = 1) const;
  [[gnu::cold]] std::unexpected<DataError> too_deep() const { return fail("the data are nested too deeply"); }

 private:
  Result<uint64_t> read_natural(uint8_t marker, std::string_view if_negative);
  Result<Shape> read_dims(bool may_wrap);
  Result<Shape> read_wrapped_dims(std::optional<uint64_t> outer_count);

  const BjdataReadOptions& options_;
  uint64_t depth_ = 0;
  uint64_t empty_value_budget_;
};

/// A marker in quotes, for a message.
std::string quoted_marker(uint8_t marker);

/// The value of one little-endian element: a number, or the string of a character.
inline Value decode_scalar(const uint8_t* from, ElementType type) {
  return type == ElementType::Char ? string_from_str(as_text({from, 1})) : load_number(from, type);
}

}  // namespace zop::bjdata
