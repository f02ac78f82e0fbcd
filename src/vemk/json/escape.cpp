/*
 * Writes text as JSON strings, with a fast path for text that needs no escaping.
 * append_json_string reserves room in the buffer, copies the text a vector at a time while testing
 * it, and commits the result if no special byte turned up. Otherwise nothing has been committed,
 * and append_quoted starts again through append_json_escaped. That loop copies each plain run
 * whole and hands the character that ended it to append_special, which escapes, re-encodes or
 * passes it on as the escaping mode asks.
 */
#include "vemk/json/escape.h"

#include "platform/byte_scan.h"
#include "platform/utf8.h"

namespace zop {
namespace {

/// The bytes that some kind of escaping changes.
constexpr auto IS_SPECIAL = [](auto byte) { return (byte < 0x20) | (byte == '"') | (byte == '\\') | (byte >= 0x7F); };
// The tests use `|` and not `||` so that they work on a whole vector of bytes as well as on one
// byte.
constexpr auto IS_SPECIAL_OR_SLASH = [](auto byte) { return IS_SPECIAL(byte) | (byte == '/'); };

// first_hit gives VECTOR_BYTES when no byte of the vector matches.
bool is_plain(ByteVector bytes) { return first_hit(IS_SPECIAL(bytes)) == VECTOR_BYTES; }

/// Copies a text of one to two words as its first and its last word, which may overlap, and gives both.
template <class Word>
WordVector copy_ends(std::string_view text, uint8_t* to) {
  // For 16-bit words this is 0x0001000100010001, and multiplying by it fills 64 bits with copies
  // of the word. The tested vector thus holds bytes of the text alone; zero padding would count as
  // special.
  constexpr uint64_t REPEATED = UINT64_MAX / static_cast<Word>(-1);
  // Five bytes copied as 32-bit words are bytes 0 to 3 and bytes 1 to 4, so nothing outside the
  // text is touched.
  const size_t last_offset = text.size() - sizeof(Word);
  const auto first = load_le<Word>(text.data());
  const auto last = load_le<Word>(text.data() + last_offset);
  store_le(to, first);
  store_le(to + last_offset, last);
  return WordVector{first * REPEATED, last * REPEATED};
}

/// Copies `text` and tells whether it is free of special bytes; if not, the copy may be incomplete.
bool copy_if_plain(std::string_view text, uint8_t* to) {
  const size_t size = text.size();
  if (size < VECTOR_BYTES) {
    if (size == 0) return true;
    return is_plain(std::bit_cast<ByteVector>(size >= 8   ? copy_ends<uint64_t>(text, to)
                                              : size >= 4 ? copy_ends<uint32_t>(text, to)
                                              : size >= 2 ? copy_ends<uint16_t>(text, to)
                                                          : copy_ends<uint8_t>(text, to)));
  }
  const auto copy_vector = [&](size_t offset) {
    const auto bytes = load_le<ByteVector>(text.data() + offset);
    store_le(to + offset, bytes);
    return is_plain(bytes);
  };
  // The strict comparison leaves 1 to VECTOR_BYTES bytes for the last vector, which ends exactly
  // with the text and may overlap the one before.
  for (size_t offset = 0; offset + VECTOR_BYTES < size; offset += VECTOR_BYTES) {
    if (!copy_vector(offset)) return false;
  }
  return copy_vector(size - VECTOR_BYTES);
}

void append_code_unit(ByteBuffer& out, char32_t unit) {
  out.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back("0123456789abcdef"[unit >> shift & 0xF]);
}

void append_escape(ByteBuffer& out, char32_t code) {
  switch (code) {
    case '"': return out.append("\\\"");
    case '\\': return out.append("\\\\");
    case '/': return out.append("\\/");
    case '\b': return out.append("\\b");
    case '\f': return out.append("\\f");
    case '\n': return out.append("\\n");
    case '\r': return out.append("\\r");
    case '\t': return out.append("\\t");
    default: break;
  }
  if (code <= 0xFFFF) return append_code_unit(out, code);
  // U+1F600 becomes d83d and de00: 0xF600 >> 10 is 0x3D, and the low ten bits are 0x200. The low
  // half needs no subtraction because 0x10000 has those bits clear.
  append_code_unit(out, 0xD800 + ((code - 0x10000) >> 10));
  append_code_unit(out, 0xDC00 + (code & 0x3FF));
}

/// Appends the character that `rest` begins with, and gives its length.
size_t append_special(ByteBuffer& out, std::string_view rest, JsonEscaping escaping) {
  // Relies on the order of JsonEscaping: the modes before Text pass such bytes on one by one, so
  // invalid UTF-8 survives unchanged. `rest` must not be empty.
  if (static_cast<uint8_t>(rest.front()) >= 0x7F && escaping < JsonEscaping::Text) {
    out.push_back(rest.front());
    return 1;
  }
  const Utf8Char next = decode_utf8(rest);
  if (next.code < 0x80 || escaping == JsonEscaping::Ascii) {
    append_escape(out, next.code);
  } else {
    append_utf8(out, next.code);
  }
  return next.length;
}

[[gnu::noinline]] void append_quoted(ByteBuffer& out, std::string_view bytes, JsonEscaping escaping) {
  out.push_back('"');
  append_json_escaped(out, bytes, escaping);
  out.push_back('"');
}

}  // namespace

void append_json_escaped(ByteBuffer& out, std::string_view bytes, JsonEscaping escaping) {
  while (true) {
    const char* special = escaping == JsonEscaping::Slash ? find_byte(bytes.begin(), bytes.end(), IS_SPECIAL_OR_SLASH)
                                                          : find_byte(bytes.begin(), bytes.end(), IS_SPECIAL);
    out.append(std::string_view(bytes.begin(), special));
    bytes = std::string_view(special, bytes.end());
    if (bytes.empty()) return;
    bytes.remove_prefix(append_special(out, bytes, escaping));
  }
}

void append_json_string(ByteBuffer& out, std::string_view bytes, JsonEscaping escaping) {
  uint8_t* quoted = out.prepare(bytes.size() + 2);
  // The fast path does not look for slashes, so that mode has to skip it.
  if (escaping == JsonEscaping::Slash || !copy_if_plain(bytes, quoted + 1)) return append_quoted(out, bytes, escaping);
  quoted[0] = quoted[bytes.size() + 1] = '"';
  out.commit(bytes.size() + 2);
}

std::string json_quote(std::string_view bytes) {
  ByteBuffer quoted;
  append_json_string(quoted, bytes);
  return std::string(quoted.text());
}

}  // namespace zop
