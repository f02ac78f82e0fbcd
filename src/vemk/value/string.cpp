#include "vemk/value/string.h"

#include <bit>
#include <new>

#include "platform/arithmetic.h"
#include "platform/utf8.h"

namespace zop {

String::String(std::string_view text) {
  if (!text.empty()) *this = with_room(text, text.size(), static_cast<uint8_t>(Encoding::Unknown));
}

String String::with_room(std::string_view text, size_t room, uint8_t flags) {
  const bool is_long = room >= LONG_SIZE;
  const size_t header = is_long ? LONG_HEADER : SHORT_HEADER;
  if (room > PTRDIFF_MAX - header) throw std::bad_alloc();
  void* memory = std::malloc(header + room);
  if (!memory) throw std::bad_alloc();
  String made;
  made.body_ = new (memory) Counted;
  char* start = static_cast<char*>(memory);
  store_le(start + SIZE_OFFSET, is_long ? LONG_SIZE : static_cast<uint32_t>(text.size()));
  if (is_long) store_le<uint64_t>(start + SHORT_HEADER, text.size());
  start[FLAGS_OFFSET] = static_cast<char>(flags);
  copy_short_bytes(reinterpret_cast<uint8_t*>(start + header), as_bytes(text));
  return made;
}

void String::append(std::string_view text) {
  if (text.empty()) return;
  const std::string_view old = view();
  if (text.size() > PTRDIFF_MAX - old.size()) throw std::bad_alloc();
  const size_t size = old.size() + text.size();
  const bool was_long = body_ && load_le<uint32_t>(reinterpret_cast<char*>(body_) + SIZE_OFFSET) == LONG_SIZE;
  const uint8_t old_flags = body_ ? flags().load(std::memory_order_relaxed) : static_cast<uint8_t>(Encoding::Ascii);
  const bool grown = (old_flags & GROWN) != 0;
  // Only what is known already: finding the encoding of the old text here would make repeated appending quadratic.
  const bool still_ascii = (old_flags & ENCODING_MASK) == static_cast<uint8_t>(Encoding::Ascii) && zop::is_ascii(text);
  const size_t room = std::bit_ceil(size);
  if (body_ && body_->is_unique() && was_long == (room >= LONG_SIZE)) {
    if (!grown || size > std::bit_ceil(old.size())) {
      void* moved = std::realloc(body_, (was_long ? LONG_HEADER : SHORT_HEADER) + room);
      if (!moved) throw std::bad_alloc();
      body_ = static_cast<Counted*>(moved);
    }
  } else {
    *this = with_room(old, room, 0);
  }
  char* start = reinterpret_cast<char*>(body_);
  copy_bytes(mutable_bytes() + old.size(), as_bytes(text));
  if (room >= LONG_SIZE) {
    store_le<uint64_t>(start + SHORT_HEADER, size);
  } else {
    store_le(start + SIZE_OFFSET, static_cast<uint32_t>(size));
  }
  start[FLAGS_OFFSET] =
      static_cast<char>(GROWN | static_cast<uint8_t>(still_ascii ? Encoding::Ascii : Encoding::Unknown));
}

String::Encoding String::find_encoding() const {
  const std::string_view rest = view().substr(ascii_prefix_length(view()));
  const Encoding found = rest.empty() ? Encoding::Ascii : is_valid_utf8(rest) ? Encoding::Utf8 : Encoding::Invalid;
  set_encoding(found);
  return found;
}

// Another thread may look at a shared string at the same time, but only the owner of a string that is not shared
// changes `GROWN`, so the flag is never lost.
void String::set_encoding(Encoding encoding) const {
  const uint8_t grown = flags().load(std::memory_order_relaxed) & GROWN;
  flags().store(grown | static_cast<uint8_t>(encoding), std::memory_order_relaxed);
}

}  // namespace zop
