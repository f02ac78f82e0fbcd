#include "vemk/value/string.h"

#include <new>

#include "platform/arithmetic.h"
#include "platform/bytes.h"
#include "platform/utf8.h"

namespace zop {

String::String(std::string_view text) : String(text, 0) {}

String::String(std::string_view text, size_t extra) {
  if (text.empty() && extra == 0) return;
  Body* body = new (allocate_block(LAYOUT, text.size() + extra)) Body;
  body->size = text.size();
  body->spare = saturating_cast<uint32_t>(extra);
  body->encoding().store(Encoding::Unknown, std::memory_order_relaxed);
  copy_short_bytes(reinterpret_cast<uint8_t*>(body->bytes()), as_bytes(text));
  body_ = body;
}

void String::append(std::string_view text) {
  if (text.empty()) return;
  if (!body_ || !body_->is_unique()) {
    *this = String(view(), text.size());
  } else if (body()->spare < text.size()) {
    body_ = grow_block(body(), LAYOUT, text.size());
  }
  Body& grown = *body();
  copy_bytes(grown.bytes() + grown.size, as_bytes(text));
  grown.size += text.size();
  grown.spare = static_cast<uint32_t>(saturating_sub<size_t>(grown.spare, text.size()));
  const bool still_ascii = grown.encoding().load(std::memory_order_relaxed) == Encoding::Ascii && zop::is_ascii(text);
  grown.encoding().store(still_ascii ? Encoding::Ascii : Encoding::Unknown, std::memory_order_relaxed);
}

String::Encoding String::find_encoding() const {
  const std::string_view rest = view().substr(ascii_prefix_length(view()));
  const Encoding found = rest.empty() ? Encoding::Ascii : is_valid_utf8(rest) ? Encoding::Utf8 : Encoding::Invalid;
  body()->encoding().store(found, std::memory_order_relaxed);
  return found;
}

}  // namespace zop
