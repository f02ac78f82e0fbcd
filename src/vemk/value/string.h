#pragma once

#include <atomic>
#include <compare>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/bytes.h"
#include "vemk/value/payload.h"

namespace zop {

class CharIndex;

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
    if (body_ && body_->release()) free_body(body_);
  }

  /// Frees the body of a string whose last reference is gone.
  static void free_body(Counted* body) {
    if (has_index_slot(body)) [[unlikely]]
      return free_indexed_body(body);
    std::free(body);
  }

  size_t size() const { return view().size(); }
  bool empty() const { return !body_; }
  std::string_view view() const {
    if (!body_) return "";
    const char* start = reinterpret_cast<const char*>(body_);
    const uint32_t size = load_le<uint32_t>(start + SIZE_OFFSET);
    if (size != LONG_SIZE) [[likely]]
      return {start + SHORT_HEADER, size};
    return {start + LONG_HEADER, load_le<uint64_t>(start + SHORT_HEADER)};
  }
  operator std::string_view() const { return view(); }

  // These look at the bytes once and remember the answer.
  bool is_ascii() const { return encoding() == Encoding::Ascii; }
  bool is_utf8() const { return encoding() != Encoding::Invalid; }

  /// Where the characters of a long string that is not ASCII begin, found on the first call and kept with the
  /// string. Null for a short or ASCII string, whose characters are cheap to walk.
  const CharIndex* char_index() const;

  /// `text` must not lie in this string, unless the string is shared.
  void append(std::string_view text);

  /// Puts `text`, which has as many bytes as this string, in the place of its bytes, if this is the only reference to
  /// them; false, and nothing changed, otherwise. `text` must not lie in this string.
  bool overwrite(std::string_view text);

  /// Whether both are the very same bytes in memory, as the keys of a document's records usually are.
  bool shares_bytes_with(const String& other) const { return body_ == other.body_; }

  friend bool operator==(const String& a, const String& b) {
    return a.body_ == b.body_ || same_short_text(a.view(), b.view());
  }
  friend bool operator==(const String& a, std::string_view b) { return same_short_text(a.view(), b); }
  friend std::strong_ordering operator<=>(const String& a, const String& b) { return a.view() <=> b.view(); }

 private:
  enum class Encoding : uint8_t { Unknown, Ascii, Utf8, Invalid };

  // A body is a count of references, the size in 32 bits, a byte of flags and then the text. A size that does not
  // fit is marked as `LONG_SIZE` and takes 8 more bytes before the text. Most strings are short, and the 9 bytes of
  // their header put most of them in a smaller class of the allocator than a header of 16 would.
  static constexpr uint32_t LONG_SIZE = UINT32_MAX;
  static constexpr size_t SIZE_OFFSET = sizeof(Counted);
  static constexpr size_t FLAGS_OFFSET = SIZE_OFFSET + sizeof(uint32_t);
  static constexpr size_t SHORT_HEADER = FLAGS_OFFSET + 1;
  static constexpr size_t LONG_HEADER = SHORT_HEADER + sizeof(uint64_t);

  /// The flags hold the `Encoding`, and `GROWN` for a body built by appending, which has room for `std::bit_ceil` of
  /// its size. Any other body has room for its text only. `INDEX_SLOT` marks a body with room for at least
  /// `MIN_INDEXED_ROOM` bytes, which is preceded by a pointer to its `CharIndex`, null until one is built; only long
  /// strings pay for the pointer, and a short one is walked in no more time than a look-up takes.
  static constexpr uint8_t ENCODING_MASK = 3;
  static constexpr uint8_t GROWN = 4;
  static constexpr uint8_t INDEX_SLOT = 8;
  static constexpr size_t MIN_INDEXED_ROOM = 128;

  static String with_room(std::string_view text, size_t room, uint8_t flags);
  char* mutable_bytes() { return const_cast<char*>(view().data()); }
  std::atomic_ref<uint8_t> flags() const { return flags_of(body_); }
  static std::atomic_ref<uint8_t> flags_of(Counted* body) {
    return std::atomic_ref(*(reinterpret_cast<uint8_t*>(body) + FLAGS_OFFSET));
  }
  static bool has_index_slot(Counted* body) {
    return (flags_of(body).load(std::memory_order_relaxed) & INDEX_SLOT) != 0;
  }
  static std::atomic_ref<CharIndex*> index_slot(Counted* body) {
    return std::atomic_ref(*reinterpret_cast<CharIndex**>(reinterpret_cast<char*>(body) - sizeof(CharIndex*)));
  }
  static void free_indexed_body(Counted* body);
  Encoding encoding() const {
    const auto known =
        body_ ? static_cast<Encoding>(flags().load(std::memory_order_relaxed) & ENCODING_MASK) : Encoding::Ascii;
    return known != Encoding::Unknown ? known : find_encoding();
  }
  Encoding find_encoding() const;
  void set_encoding(Encoding encoding) const;

  Counted* body_ = nullptr;  ///< null for the empty string
};

}  // namespace zop
