#pragma once

#include <optional>

#include "platform/bytes.h"

namespace zop {

/// Reads untrusted bytes from front to back. A read that would pass the end gives nothing and does not move.
class ByteCursor {
 public:
  explicit ByteCursor(Bytes bytes) : begin_(bytes.data()), next_(begin_), end_(begin_ + bytes.size()) {}

  size_t position() const { return static_cast<size_t>(next_ - begin_); }
  size_t remaining() const { return static_cast<size_t>(end_ - next_); }
  bool at_end() const { return next_ == end_; }
  Bytes rest() const { return {next_, end_}; }

  std::optional<uint8_t> peek() const {
    if (at_end()) return std::nullopt;
    return *next_;
  }

  /// Moves past the next byte if it is `byte`.
  bool consume(uint8_t byte) { return peek() == byte && skip(1); }

  bool skip(uint64_t count) { return take(count).has_value(); }

  std::optional<Bytes> take(uint64_t count) {
    if (count > remaining()) return std::nullopt;
    next_ += count;
    return Bytes(next_ - count, count);
  }

  template <class T>
  std::optional<T> read_le() {
    if (!skip(sizeof(T))) return std::nullopt;
    return load_le<T>(next_ - sizeof(T));
  }

  template <class T>
  std::optional<T> read_be() {
    if (!skip(sizeof(T))) return std::nullopt;
    return load_be<T>(next_ - sizeof(T));
  }

 private:
  const uint8_t* begin_;
  const uint8_t* next_;
  const uint8_t* end_;
};

}  // namespace zop
