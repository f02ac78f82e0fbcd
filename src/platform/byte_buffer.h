#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "platform/bytes.h"

namespace zop {

/// A growable run of bytes. Unlike a vector it never fills memory that is about to be overwritten, and from
/// `LARGE_BUFFER_BYTES` on it is a mapping, which grows without a copy. Growth throws `std::bad_alloc` when it is
/// refused; sizes that come from outside go through the `try_` functions.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(Bytes bytes) { append(bytes); }
  ByteBuffer(ByteBuffer&& other) noexcept { swap(other); }
  ByteBuffer& operator=(ByteBuffer&& other) noexcept {
    ByteBuffer(std::move(other)).swap(*this);
    return *this;
  }
  ~ByteBuffer();

  /// `size` zero bytes. The pages of a large buffer are not touched.
  static std::optional<ByteBuffer> try_zeroed(size_t size);
  static ByteBuffer zeroed(size_t size);

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint8_t* begin() { return data_; }
  const uint8_t* begin() const { return data_; }
  uint8_t* end() { return data_ + size_; }
  const uint8_t* end() const { return data_ + size_; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  uint8_t operator[](size_t i) const { return data_[i]; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  Bytes bytes() const { return {data_, size_}; }
  std::string_view text() const { return as_text(bytes()); }

  [[nodiscard]] bool try_reserve(size_t capacity);
  void reserve(size_t capacity);
  /// A mapped buffer is faulted in a huge page at a time, which may reach far past its size. This gives back those of
  /// its pages that lie wholly past its size, for a buffer that will not grow again.
  void give_back_spare_pages();

  /// Makes room for `count` more bytes and gives their address; `commit` then counts those that were written.
  uint8_t* prepare(size_t count) {
    if (count > capacity_ - size_) [[unlikely]]
      grow(count);
    return end();
  }
  void commit(size_t count) { size_ += count; }

  /// Adds `count` bytes of no particular value and gives their address.
  uint8_t* extend(size_t count) {
    uint8_t* added = prepare(count);
    commit(count);
    return added;
  }

  /// Bytes that this adds have no particular value.
  void resize(size_t size) {
    if (size > size_) prepare(size - size_);
    size_ = size;
  }
  void clear() { size_ = 0; }

  // What is appended must not lie in this buffer.
  void push_back(uint8_t byte) { *extend(1) = byte; }
  void append(Bytes bytes) { copy_bytes(extend(bytes.size()), bytes); }
  void append(std::string_view text) { append(as_bytes(text)); }
  void append(size_t count, uint8_t byte) {
    if (count > 0) std::memset(extend(count), byte, count);
  }
  template <class T>
  void append_le(T value) {
    store_le(extend(sizeof value), value);
  }
  template <class T>
  void append_be(T value) {
    store_be(extend(sizeof value), value);
  }

 private:
  void grow(size_t count);
  void swap(ByteBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  void release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace zop
