#pragma once

#include "vemk/bjdata/markers.h"
#include "vemk/bjdata/writer.h"
#include "vemk/value/numbers.h"

namespace zop::bjdata {

/// The bytes written so far, and the tokens that can be added to them.
class Output : public ByteBuffer {
 public:
  explicit Output(const BjdataWriteOptions& options) : options_(options) {}

  const BjdataWriteOptions& options() const { return options_; }
  bool ubjson() const { return options_.ubjson; }

  /// What numbers of `type` are written as. UBJSON lacks several types, and neither format has logical numbers.
  ElementType stored_type(ElementType type) const;
  /// The smallest integer type of the format that holds `range`.
  std::optional<ElementType> narrowest_type(const IntegerRange& range) const;

  /// A number without a marker.
  void write_payload(const Value& number, ElementType type);
  /// A number with the marker that the options call for.
  void write_number(const Value& number);

  /// A big number.
  void write_digits(std::string_view digits);

  void write_count(uint64_t count) {
    if (count > UINT8_MAX) return write_long_count(count);
    append_le(static_cast<uint16_t>('U' | count << 8));
  }

  /// A length and the bytes.
  void write_text(std::string_view text) {
    write_count(text.size());
    append(text);
  }

  /// The `opener` of a container, and the $type# that its count or dimensions will follow.
  void open_typed(uint8_t opener, ElementType type) {
    append(std::array<uint8_t, 4>{opener, '$', marker_of(type), '#'});
  }

 private:
  void write_long_count(uint64_t count);
  void write_marked(const Value& number, ElementType type);
  void write_narrowed(Int128 integer);

  const BjdataWriteOptions& options_;
};

}  // namespace zop::bjdata
