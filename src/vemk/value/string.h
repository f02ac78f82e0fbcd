#pragma once

#include <compare>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "vemk/value/payload.h"

namespace zop {

/// Shared bytes, normally UTF-8. A copy adds a reference; the only owner appends in place.
class String {
 public:
  String() = default;
  explicit String(std::string_view text);
  [[gnu::always_inline]] String(const String& other) : body_(other.body_) {
    if (body_) body_->retain();
  }
  String(String&& other) noexcept : body_(std::exchange(other.body_, nullptr)) {}
  String& operator=(String other) noexcept {
    std::swap(body_, other.body_);
    return *this;
  }
  [[gnu::always_inline]] ~String() {
    if (body_ && body_->release()) std::free(body_);
  }

  size_t size() const { return body_ ? body()->size : 0; }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return body_ ? std::string_view(body()->bytes(), body()->size) : ""; }
  operator std::string_view() const { return view(); }

  // These look at the bytes once and remember the answer.
  bool is_ascii() const { return encoding() == Encoding::Ascii; }
  bool is_utf8() const { return encoding() != Encoding::Invalid; }

  /// `text` must not lie in this string, unless the string is shared.
  void append(std::string_view text);

  /// Whether both are the very same bytes in memory, as the keys of a document's records usually are.
  bool shares_bytes_with(const String& other) const { return body_ == other.body_; }

  friend bool operator==(const String& a, const String& b) { return a.body_ == b.body_ || a.view() == b.view(); }
  friend bool operator==(const String& a, std::string_view b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const String& a, const String& b) { return a.view() <=> b.view(); }

 private:
  enum class Encoding : uint8_t { Unknown, Ascii, Utf8, Invalid };

  /// Followed by one byte for the `Encoding`, then by the text.
  struct Body : Block {
    std::atomic_ref<Encoding> encoding() { return std::atomic_ref(*reinterpret_cast<Encoding*>(this + 1)); }
    char* bytes() { return reinterpret_cast<char*>(this + 1) + 1; }
  };
  static constexpr BlockLayout LAYOUT{sizeof(Body) + 1, 1};

  String(std::string_view text, size_t extra);
  Body* body() const { return static_cast<Body*>(body_); }
  Encoding encoding() const {
    const Encoding known = body_ ? body()->encoding().load(std::memory_order_relaxed) : Encoding::Ascii;
    return known != Encoding::Unknown ? known : find_encoding();
  }
  Encoding find_encoding() const;

  Counted* body_ = nullptr;  ///< null for the empty string
};

}  // namespace zop
