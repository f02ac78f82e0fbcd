/*
 * Serializes a tree of values to BJData or UBJSON, optionally recording byte ranges on the way.
 * Writer walks the tree recursively and appends to one buffer; arrays and objects first try the
 * compact forms and fall back to writing item by item. Alignment padding is computed from the
 * current size of the buffer, so it has to be written just before the bytes it is meant for. The
 * offsets of chunks are not known in advance, so their slots are reserved first and filled in as
 * the chunks are written.
 */
#include "vemk/bjdata/writer.h"

#include <algorithm>
#include <functional>

#include "platform/stack.h"
#include "vemk/bjdata/ndarray_writer.h"
#include "vemk/bjdata/soa_writer.h"
#include "vemk/mmap/range_recorder.h"

namespace zop {
namespace bjdata {
namespace {

// The least number of no-op bytes after a chunk when slack is turned on.
constexpr uint64_t MIN_CHUNK_SLACK = 64;

/// The length of `value` if it is a one-dimensional, real typed array of `type`.
std::optional<uint64_t> vector_length(const Value& value, ElementType type) {
  if (!value.is_ndarray()) return std::nullopt;
  const NdArray& array = value.ndarray();
  if (array.element_type != type || array.complex || array.dims.size() != 1) return std::nullopt;
  return array.dims[0];
}

/// The two members of a chunked JData array of which the first gets the offsets of the items of the second.
struct IndexedChunks {
  const Entry* index = nullptr;
  const Entry* chunks = nullptr;
};

// The index counts only if it comes before the chunks, because its slots must exist by the time
// the chunks are written.
IndexedChunks find_indexed_chunks(const ObjectMap& members) {
  const Entry* index = nullptr;
  for (const Entry& member : members) {
    if (member.value.is_ndarray() && member.key == "_ArrayChunkIndex_") index = &member;
    // One entry more than there are chunks, for the end of the list: 3 chunks need 4 entries. An
    // index of another type or rank has no length here and so never matches.
    if (index && member.value.is_array() && member.key == "_ArrayZipData_" &&
        vector_length(index->value, ElementType::Uint64) == member.value.array().size() + 1) {
      return {index, &member};
    }
  }
  return {};
}

/// Of the JData keywords, only the one for plain elements has its value aligned.
bool is_aligned_member(std::string_view key) {
  // The size test keeps "_" and "__" ordinary names, as both start and end with an underscore.
  return key.size() < 3 || !key.starts_with('_') || !key.ends_with('_') || key == "_ArrayData_";
}

// Good for one document, since write_document moves the buffer out.
class Writer {
 public:
  Writer(const BjdataWriteOptions& options, bool record_ranges) : out_(options), recorder_(out_, record_ranges) {}

  Result<RangedDocument> write_document(const Value& value) && {
    align(value, 0);
    TRY(recorder_.root([&] { return write(value, 0); }));
    return RangedDocument{std::move(out_), recorder_.take_ranges()};
  }

 private:
  const BjdataWriteOptions& options() const { return out_.options(); }

  // The level is 0 for the root and grows by one with each container; only the recorder makes use
  // of it.
  Result<void> write(const Value& value, size_t level) {
    switch (value.kind()) {
      case ValueKind::Null: out_.push_back('Z'); break;
      case ValueKind::Boolean: out_.push_back(logical_marker(value.boolean())); break;
      case ValueKind::Number: out_.write_number(value); break;
      case ValueKind::String: write_string(value.text()); break;
      case ValueKind::Bignum: out_.write_digits(value.text()); break;
      case ValueKind::Array: return with_stack([&] { return write_array(value.array(), level); });
      case ValueKind::Object: return with_stack([&] { return write_object(value.object(), level); });
      case ValueKind::NdArray: return write_ndarray(out_, value.ndarray());
      case ValueKind::Extension: return write_extension(value.extension());
    }
    return {};
  }

  /// Pads so that the elements of `value` will be aligned if `lead` more bytes come before it.
  void align(const Value& value, size_t lead) {
    if (options().alignment < 2 || !value.is_ndarray()) return;
    const size_t header = first_payload_offset(value.ndarray(), options());
    // With an alignment of 8, 10 bytes written, no lead and a header of 9, the elements would
    // start at 19. The excess is 3, so 5 no-ops move them to 24.
    const uint64_t excess = (out_.size() + lead + header) % options().alignment;
    if (header != 0 && excess != 0) out_.append(options().alignment - excess, NO_OP);
  }

  void write_string(std::string_view text) {
    // A lone ASCII character needs no length. The cast matters where char is signed, since bytes
    // from 0x80 on would be negative there and pass the comparison. Empty text takes the S form.
    const bool is_character = text.size() == 1 && static_cast<uint8_t>(text[0]) < 0x80;
    out_.push_back(is_character ? 'C' : 'S');
    is_character ? out_.append(text) : out_.write_text(text);
  }

  Result<void> write_extension(const Extension& extension) {
    if (out_.ubjson()) return malformed("ubjson: extension values have no UBJSON form");
    out_.push_back('E');
    out_.write_count(static_cast<uint64_t>(extension.type));
    out_.write_text(extension.data.text());
    return {};
  }

  /// What the values of `items` are stored as, if all are numbers of one type that a typed container can hold.
  std::optional<ElementType> common_type(const auto& items, const auto& value_of) const {
    // An empty container has no first item to take a type from, so it is written in the plain
    // form.
    if (items.empty()) return std::nullopt;
    const ElementType type = std::invoke(value_of, items.front()).element_type();
    const auto has_type = [&](const Value& value) { return value.is_number() && value.element_type() == type; };
    // UBJSON output gets no typed container of Uint64; such numbers are written one by one.
    if ((out_.ubjson() && type == ElementType::Uint64) || !std::ranges::all_of(items, has_type, value_of)) {
      return std::nullopt;
    }
    return out_.stored_type(type);
  }

  bool try_write_typed(const Array& items) {
    // A minimum length of 0 turns typed arrays off altogether.
    if (options().typed_array_min_len == 0 || items.size() < options().typed_array_min_len) return false;
    const std::optional<ElementType> type = common_type(items, std::identity());
    if (!type) return false;
    out_.open_typed('[', *type);
    out_.write_count(items.size());
    for (const Value& item : items) out_.write_payload(item, *type);
    return true;
  }

  bool try_write_typed(const ObjectMap& members) {
    const std::optional<ElementType> type =
        options().typed_objects ? common_type(members, &Entry::value) : std::nullopt;
    if (!type) return false;
    out_.open_typed('{', *type);
    out_.write_count(members.size());
    for (const Entry& member : members) {
      out_.write_text(member.key);
      out_.write_payload(member.value, *type);
    }
    return true;
  }

  Result<void> write_array(const Array& items, size_t level) {
    // The structure of arrays goes first, and either attempt must leave the buffer untouched when
    // it gives false. Items are reported to the recorder only in the plain form below.
    if (try_write_soa(out_, items) || try_write_typed(items)) return {};
    out_.push_back('[');
    for (size_t i = 0; i < items.size(); ++i) {
      // Padding is written before the recorder's callback, not as part of the item.
      align(items[i], 0);
      TRY(recorder_.item(level, i, items[i], [&] { return write(items[i], level + 1); }));
    }
    out_.push_back(']');
    return {};
  }

  Result<void> write_object(const ObjectMap& members, size_t level) {
    if (try_write_typed(members)) return {};
    const IndexedChunks indexed = out_.ubjson() ? IndexedChunks() : find_indexed_chunks(members);
    size_t slots = 0;
    out_.push_back('{');
    for (const Entry& member : members) {
      write_key(member);
      TRY(recorder_.member(level, member.key, [&]() -> Result<void> {
        // Members are told apart by address, not by key. The index precedes the chunks, so slots
        // has been set by now.
        if (&member == indexed.chunks) return write_chunks(member.value.array(), slots, level + 1);
        if (&member != indexed.index) return write(member.value, level + 1);
        // Only the number of entries is taken from the index value; its old offsets are replaced.
        slots = write_index_slots(member.value.ndarray().element_count());
        return {};
      }));
    }
    out_.push_back('}');
    return {};
  }

  void write_key(const Entry& member) {
    const std::string_view key = member.key;
    if (member.value.is_ndarray() && is_aligned_member(key)) {
      // The padding goes before the key, so the lead has to equal what write_text will produce: a
      // length marker, the length and the key. A key of 4 bytes with a one-byte length gives 1 + 1
      // + 4 = 6.
      align(member.value, 1 + element_width(unsigned_type_for(key.size())) + key.size());
    }
    out_.write_text(key);
  }

  /// Gives the position of the first slot.
  size_t write_index_slots(size_t count) {
    out_.open_typed('[', ElementType::Uint64);
    out_.write_count(count);
    // A position rather than a pointer, because the buffer may move as it grows.
    const size_t slots = out_.size();
    out_.append(count * sizeof(uint64_t), 0);
    return slots;
  }

  /// Fills the slots with the distances from the list's [ to each chunk and to its ].
  Result<void> write_chunks(const Array& chunks, size_t slots, size_t level) {
    const size_t base = out_.size();
    const auto fill_slot = [&](size_t i) {
      // The first chunk is always at distance 1, right after the [. If it holds 100 bytes without
      // slack, it takes 5 + 8 + 100 = 113 bytes, and the next slot gets 114.
      store_le<uint64_t>(&out_[slots + i * sizeof(uint64_t)], out_.size() - base);
    };
    out_.push_back('[');
    for (size_t i = 0; i < chunks.size(); ++i) {
      fill_slot(i);
      TRY(write_chunk(chunks[i], level + 1));
    }
    // Fills the extra slot, which find_indexed_chunks has made sure of.
    fill_slot(chunks.size());
    out_.push_back(']');
    return {};
  }

  /// The length of a chunk has a fixed width, so that one of another size can take its place in the file.
  Result<void> write_chunk(const Value& chunk, size_t level) {
    const std::optional<uint64_t> size = vector_length(chunk, ElementType::Uint8);
    if (size) {
      out_.append("[$U#L");
      // The size is a uint64_t, so this appends the 8 bytes that the L marker announces.
      out_.append_le(*size);
      out_.append(chunk.ndarray().bytes());
    } else {
      TRY(write(chunk, level));
    }
    if (const uint64_t divisor = options().chunk_slack_divisor) {
      // With a divisor of 8, a chunk of 10000 bytes gets 1250 no-ops and one of 100 bytes gets the
      // minimum of 64. A chunk that is not a byte vector counts as size 0 and gets the minimum
      // too. The next slot is filled after this, so it points past the slack.
      out_.append(std::max(MIN_CHUNK_SLACK, size.value_or(0) / divisor), NO_OP);
    }
    return {};
  }

  // Must be declared before recorder_, whose constructor is given this buffer.
  Output out_;
  RangeRecorder recorder_;
};

}  // namespace
}  // namespace bjdata

Result<ByteBuffer> bjdata_write_one(const Value& value, const BjdataWriteOptions& options) {
  return TRY(bjdata::Writer(options, false).write_document(value)).bytes;
}

Result<RangedDocument> bjdata_write_with_ranges(const Value& value, const BjdataWriteOptions& options) {
  return bjdata::Writer(options, true).write_document(value);
}

}  // namespace zop
