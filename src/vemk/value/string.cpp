/*
 * Builds, extends and overwrites the counted bodies of strings, and caches in them what is learned
 * about the text. A body's flags record its encoding, whether it was grown, and whether a pointer
 * to a character index precedes it. Each change of the text must drop that index and reset the
 * encoding, since both describe the old bytes. Readers that share a body may fill in either cache
 * through atomics, but only a sole owner changes the text in place.
 */
#include "vemk/value/string.h"

#include <bit>
#include <memory>
#include <new>

#include "platform/arithmetic.h"
#include "platform/utf8.h"
#include "vemk/value/char_index.h"

namespace zop {

// Empty text gets no body, which is what `empty` tests.
String::String(std::string_view text) {
  if (!text.empty()) *this = with_room(text, text.size(), static_cast<uint8_t>(Encoding::Unknown));
}

// `room` and not the text's size picks the header and the slot, so that `append` can fill the body
// later. On a 64-bit platform, a room of 200 takes 8 bytes of slot, 9 of header and 200 of text,
// 217 in all.
String String::with_room(std::string_view text, size_t room, uint8_t flags) {
  const bool is_long = room >= LONG_SIZE;
  const size_t header = is_long ? LONG_HEADER : SHORT_HEADER;
  const size_t slot = room >= MIN_INDEXED_ROOM ? sizeof(CharIndex*) : 0;
  if (room > PTRDIFF_MAX - header - slot) throw std::bad_alloc();
  void* memory = std::malloc(slot + header + room);
  if (!memory) throw std::bad_alloc();
  if (slot != 0) {
    new (memory) CharIndex*(nullptr);
    flags |= INDEX_SLOT;
  }
  String made;
  made.body_ = new (static_cast<char*>(memory) + slot) Counted;
  char* start = reinterpret_cast<char*>(made.body_);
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
  const bool had_slot = (old_flags & INDEX_SLOT) != 0;
  // Only what is known already: finding the encoding of the old text here would make repeated appending quadratic.
  const bool still_ascii = (old_flags & ENCODING_MASK) == static_cast<uint8_t>(Encoding::Ascii) && zop::is_ascii(text);
  // Growing 100 bytes by 30 gives a size of 130 and a room of 256.
  const size_t room = std::bit_ceil(size);
  // A body is kept only if its layout suits the new room, as the header's length and the slot are
  // fixed when it is made. A 100-byte body made without a slot is therefore rebuilt when its room
  // reaches 128.
  if (body_ && body_->is_unique() && was_long == (room >= LONG_SIZE) && (had_slot || room < MIN_INDEXED_ROOM)) {
    const size_t slot = had_slot ? sizeof(CharIndex*) : 0;
    if (had_slot) delete index_slot(body_).exchange(nullptr, std::memory_order_relaxed);
    // A grown body of 70 bytes has room for 128, so 30 more fit without `realloc`.
    if (!grown || size > std::bit_ceil(old.size())) {
      void* moved =
          std::realloc(reinterpret_cast<char*>(body_) - slot, slot + (was_long ? LONG_HEADER : SHORT_HEADER) + room);
      if (!moved) throw std::bad_alloc();
      body_ = reinterpret_cast<Counted*>(static_cast<char*>(moved) + slot);
    }
  } else {
    *this = with_room(old, room, 0);
  }
  // Read again, because `with_room` may just have made a body with a slot.
  const uint8_t slot_flag = flags().load(std::memory_order_relaxed) & INDEX_SLOT;
  char* start = reinterpret_cast<char*>(body_);
  // `mutable_bytes` finds the text through the header, which still holds the old size here.
  copy_bytes(mutable_bytes() + old.size(), as_bytes(text));
  if (room >= LONG_SIZE) {
    store_le<uint64_t>(start + SHORT_HEADER, size);
  } else {
    store_le(start + SIZE_OFFSET, static_cast<uint32_t>(size));
  }
  start[FLAGS_OFFSET] =
      static_cast<char>(GROWN | slot_flag | static_cast<uint8_t>(still_ascii ? Encoding::Ascii : Encoding::Unknown));
}

bool String::overwrite(std::string_view text) {
  if (!body_ || text.size() != size() || !body_->is_unique()) return false;
  if (has_index_slot(body_)) delete index_slot(body_).exchange(nullptr, std::memory_order_relaxed);
  copy_short_bytes(reinterpret_cast<uint8_t*>(mutable_bytes()), as_bytes(text));
  set_encoding(Encoding::Unknown);
  return true;
}

const CharIndex* String::char_index() const {
  if (!body_ || !has_index_slot(body_) || is_ascii()) return nullptr;
  const std::atomic_ref slot = index_slot(body_);
  CharIndex* known = slot.load(std::memory_order_acquire);
  if (known) return known;
  // Threads that share the string may each build one; the first to finish wins.
  auto built = std::make_unique<CharIndex>(view(), is_utf8());
  // On failure the exchange puts the winner's index into `known`, and `built` frees the loser.
  return slot.compare_exchange_strong(known, built.get(), std::memory_order_acq_rel) ? built.release() : known;
}

void String::free_indexed_body(Counted* body) {
  // The allocation starts at the slot, so `free` needs that address and not the body's.
  delete index_slot(body).load(std::memory_order_relaxed);
  std::free(reinterpret_cast<char*>(body) - sizeof(CharIndex*));
}

String::Encoding String::find_encoding() const {
  // Validation can start after the ASCII prefix, since no UTF-8 sequence spans that boundary.
  const std::string_view rest = view().substr(ascii_prefix_length(view()));
  const Encoding found = rest.empty() ? Encoding::Ascii : is_valid_utf8(rest) ? Encoding::Utf8 : Encoding::Invalid;
  set_encoding(found);
  return found;
}

// Another thread may look at a shared string at the same time, but only the owner of a string that is not shared
// changes the other flags, so they are never lost.
void String::set_encoding(Encoding encoding) const {
  const uint8_t kept = flags().load(std::memory_order_relaxed) & static_cast<uint8_t>(~ENCODING_MASK);
  flags().store(kept | static_cast<uint8_t>(encoding), std::memory_order_relaxed);
}

}  // namespace zop
