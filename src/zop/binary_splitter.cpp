#include "zop/binary_splitter.h"

#include <array>
#include <optional>

#include "platform/arithmetic.h"
#include "vemk/bjdata/markers.h"
#include "vemk/msgpack/format.h"

namespace zop {
namespace {

using namespace msgpack;

/// The `left` of a container that a closing marker ends.
constexpr uint64_t UNTIL_CLOSED = UINT64_MAX;
/// A larger count of elements the reader refuses.
constexpr uint64_t MAX_ELEMENTS = uint64_t{1} << 56;

/// Of each BJData marker, the bytes that a value with it takes, marker included, if those are all that it takes.
constexpr std::array<uint8_t, 256> BJDATA_SCALAR_BYTES = [] {
  std::array<uint8_t, 256> bytes{};
  for (const ElementTypeInfo& type : ELEMENT_TYPES) bytes[static_cast<uint8_t>(type.marker)] = 1 + type.width;
  bytes['Z'] = bytes['T'] = bytes['F'] = 1;
  return bytes;
}();

/// The same for MessagePack's type bytes.
constexpr std::array<uint8_t, 256> MSGPACK_SCALAR_BYTES = [] {
  std::array<uint8_t, 256> bytes{};
  for (size_t type = 0; type < FixMap; ++type) bytes[type] = 1;
  for (size_t type = NegativeFixInt; type < 256; ++type) bytes[type] = 1;
  bytes[Nil] = bytes[False] = bytes[True] = 1;
  for (size_t type = Float32; type <= Int64; ++type) bytes[type] = 1 + element_width(NUMBER_TYPES[type - Float32]);
  return bytes;
}();

/// A container that a byte opens; none if `left` is 0.
struct Opener {
  uint64_t left;
  bool is_object;
};

/// A count as BJData and UBJSON write it, an integer after its marker, with the bytes that it takes.
struct WrittenCount {
  uint64_t value = 0;
  uint64_t size = 0;
};

/// The count at `at`, if it lies whole in `bytes` and is not negative.
std::optional<WrittenCount> whole_count(Bytes bytes, uint64_t at, bool big_endian) {
  const std::optional<ElementType> type = bjdata::integer_type(bytes[at]);
  if (!type) return std::nullopt;
  const size_t width = element_width(*type);
  if (bytes.size() - at <= width) return std::nullopt;
  uint64_t count = 0;
  for (size_t i = 0; i < width; ++i) count = count << 8 | bytes[at + 1 + (big_endian ? i : width - 1 - i)];
  const size_t sign_bit = is_signed_integer_type(*type) ? width * 8 - 1 : 63;
  if ((count >> sign_bit & 1) != 0) return std::nullopt;
  return WrittenCount{.value = count, .size = 1 + width};
}

/// The sizes of the commonest items of BJData and UBJSON, from their first bytes; 0 for any other.
struct BjdataSizes {
  bool big_endian = false;

  static uint64_t closer_size(Bytes bytes, uint64_t at, bool is_object) { return bytes[at] == (is_object ? '}' : ']'); }
  static Opener opener(Bytes bytes, uint64_t at) {
    if ((bytes[at] != '[' && bytes[at] != '{') || bytes.size() - at < 2 || bytes[at + 1] == '$' ||
        bytes[at + 1] == '#') {
      return {};
    }
    return {.left = UNTIL_CLOSED, .is_object = bytes[at] == '{'};
  }
  static uint64_t short_key_size(Bytes bytes, uint64_t at) {
    return bytes[at] == 'U' && bytes.size() - at > 1 ? 2 + bytes[at + 1] : 0;
  }
  uint64_t simple_item_size(Bytes bytes, uint64_t at) const {
    if (const uint8_t size = BJDATA_SCALAR_BYTES[bytes[at]]) return size;
    if (bytes[at] == '[') return typed_list_size(bytes, at);
    return bytes[at] == 'S' && bytes.size() - at > 2 && bytes[at + 1] == 'U' ? 3 + bytes[at + 2] : 0;
  }
  /// Of a list of fixed-width numbers with one dimension, `[$` and their marker, `#` and their count, whose header lies
  /// whole in `bytes`: the bytes that it takes. Records often hold a short one.
  uint64_t typed_list_size(Bytes bytes, uint64_t at) const {
    constexpr uint64_t BEFORE_COUNT = 4;
    if (bytes.size() - at <= BEFORE_COUNT || bytes[at + 1] != '$' || bytes[at + 3] != '#') return 0;
    const std::optional<ElementType> type = bjdata::fixed_width_type(bytes[at + 2]);
    if (!type) return 0;
    const std::optional<WrittenCount> count = whole_count(bytes, at + BEFORE_COUNT, big_endian);
    if (!count || count->value > MAX_ELEMENTS) return 0;
    return saturating_add(BEFORE_COUNT + count->size, saturating_mul(count->value, element_width(*type)));
  }
};

/// The same of MessagePack.
struct MsgpackSizes {
  static uint64_t closer_size(Bytes bytes, uint64_t at, bool is_object) {
    const bool closes =
        bytes.size() - at >= 2 && bytes[at] == OwnForm && bytes[at + 1] == (is_object ? CLOSE_MAP : CLOSE_ARRAY);
    return closes ? 2 : 0;
  }
  static Opener opener(Bytes bytes, uint64_t at) {
    const uint8_t type = bytes[at];
    if (type < FixMap || type >= FixString) return {};
    return {.left = static_cast<uint64_t>(type < FixArray ? type - FixMap : type - FixArray),
            .is_object = type < FixArray};
  }
  static uint64_t short_key_size(Bytes bytes, uint64_t at) {
    return bytes[at] >= FixString && bytes[at] < Nil ? 1 + (bytes[at] - FixString) : 0;
  }
  static uint64_t simple_item_size(Bytes bytes, uint64_t at) {
    if (const uint8_t size = MSGPACK_SCALAR_BYTES[bytes[at]]) return size;
    return short_key_size(bytes, at);
  }
};

}  // namespace

/// The bytes of the part that a step is passing, read up to the end of those that have arrived. A part whose header the
/// bytes cut short is passed again, from its start, once more have come.
class BinarySplitter::Header {
 public:
  Header(Bytes bytes, uint64_t offset) : bytes_(bytes), offset_(offset) {}

  uint64_t offset() const { return offset_; }
  /// Whether the bytes ended inside the header.
  bool cut() const { return cut_; }

  std::optional<uint8_t> byte() {
    if (offset_ < bytes_.size()) return bytes_[offset_++];
    cut_ = true;
    return std::nullopt;
  }
  bool consume(uint8_t wanted) {
    if (offset_ >= bytes_.size()) {
      cut_ = true;
      return false;
    }
    return bytes_[offset_] == wanted && ++offset_ > 0;
  }
  /// `width` bytes as an unsigned number.
  std::optional<uint64_t> number(size_t width, bool big_endian) {
    if (offset_ > bytes_.size() || bytes_.size() - offset_ < width) {
      cut_ = true;
      return std::nullopt;
    }
    uint64_t number = 0;
    for (size_t i = 0; i < width; ++i) number = number << 8 | bytes_[offset_ + (big_endian ? i : width - 1 - i)];
    offset_ += width;
    return number;
  }

  /// A BJData or UBJSON integer that is not negative, after its `marker`; nothing if it is negative, the marker is not
  /// an integer's, or the bytes end first.
  std::optional<uint64_t> natural(uint8_t marker, bool big_endian) {
    const std::optional<ElementType> type = bjdata::integer_type(marker);
    if (!type) return std::nullopt;
    const size_t width = element_width(*type);
    const std::optional<uint64_t> number = this->number(width, big_endian);
    if (!number) return std::nullopt;
    const size_t sign_bit = is_signed_integer_type(*type) ? width * 8 - 1 : 63;
    if ((*number >> sign_bit & 1) != 0) return std::nullopt;
    return number;
  }
  /// The same with its marker, as lengths and counts are written.
  std::optional<uint64_t> count(bool big_endian) {
    const std::optional<uint8_t> marker = byte();
    if (!marker) return std::nullopt;
    return natural(*marker, big_endian);
  }

 private:
  Bytes bytes_;
  uint64_t offset_;
  bool cut_ = false;
};

bool BinarySplitter::is_complete(Bytes bytes) {
  while (!unknown_ && !ended_ && next_ < bytes.size()) {
    const Step step = syntax_ == Syntax::Msgpack ? step_msgpack(bytes) : step_bjdata(bytes);
    if (step == Step::Unknown) unknown_ = true;
    if (step == Step::Wait) return false;
  }
  return unknown_ || (ended_ && next_ <= bytes.size());
}

// The reader skips the no-ops before a value that has a marker, a key and a closing marker, and refuses one between a
// key and its value; the items of a typed container have no marker.
BinarySplitter::Step BinarySplitter::step_bjdata(Bytes bytes) {
  const bool big_endian = syntax_ == Syntax::Ubjson;
  Level* level = levels_.empty() ? nullptr : &levels_.back();
  const bool at_key = level != nullptr && level->is_object && !level->at_value;
  if (level != nullptr && level->item_marker != 0 && !at_key) return bjdata_payload(level->item_marker, bytes, next_);
  if (level != nullptr && level->is_object && level->at_value) {
    if (bytes[next_] == bjdata::NO_OP) return Step::Unknown;
  } else {
    while (next_ < bytes.size() && bytes[next_] == bjdata::NO_OP) ++next_;
    if (next_ == bytes.size()) return Step::Wait;
  }
  const uint8_t marker = bytes[next_];
  if (level != nullptr && level->left == UNTIL_CLOSED && !(level->is_object && level->at_value) &&
      marker == (level->is_object ? '}' : ']')) {
    levels_.pop_back();
    return passed(next_ + 1);
  }
  if (level != nullptr && level->item_marker == 0 && pass_simple_items(bytes, BjdataSizes{.big_endian = big_endian})) {
    return Step::Taken;
  }
  if (at_key) {
    Header header(bytes, next_);
    const std::optional<uint64_t> length = header.count(big_endian);
    if (!length) return header.cut() ? Step::Wait : Step::Unknown;
    level->at_value = true;
    next_ = saturating_add(header.offset(), *length);
    return Step::Taken;
  }
  return bjdata_payload(marker, bytes, next_ + 1);
}

BinarySplitter::Step BinarySplitter::bjdata_payload(uint8_t marker, Bytes bytes, uint64_t offset) {
  Header header(bytes, offset);
  switch (marker) {
    case 'Z':
    case 'T':
    case 'F': return passed(offset);
    case 'S':
    case 'H': {
      const std::optional<uint64_t> length = header.count(syntax_ == Syntax::Ubjson);
      if (!length) return header.cut() ? Step::Wait : Step::Unknown;
      return passed(saturating_add(header.offset(), *length));
    }
    case '[':
    case '{': return bjdata_container(marker == '{', header);
    default: {
      const std::optional<ElementType> type = bjdata::fixed_width_type(marker);
      if (!type) return Step::Unknown;
      return passed(offset + element_width(*type));
    }
  }
}

// A structure of arrays, a column-major shape, and a typed container of values that take no bytes are left to the
// reader, which the last charges to a budget.
BinarySplitter::Step BinarySplitter::bjdata_container(bool is_object, Header& header) {
  const bool big_endian = syntax_ == Syntax::Ubjson;
  const bool is_bjdata = syntax_ == Syntax::Bjdata;
  const auto unless_cut = [&] { return header.cut() ? Step::Wait : Step::Unknown; };
  if (header.consume('$')) {
    const std::optional<uint8_t> marker = header.byte();
    if (!marker) return Step::Wait;
    if (is_bjdata && *marker == '{') return Step::Unknown;
    const std::optional<ElementType> type = bjdata::fixed_width_type(*marker);
    const bool takes_no_bytes = *marker == 'Z' || *marker == 'T' || *marker == 'F' || *marker == bjdata::NO_OP;
    if ((is_bjdata && !type) || (!type && takes_no_bytes && !is_object) || *marker == bjdata::NO_OP) {
      return Step::Unknown;
    }
    if (!header.consume('#')) return unless_cut();
    uint64_t count = 0;
    size_t rank = 1;
    if (is_object || !header.consume('[')) {
      if (header.cut()) return Step::Wait;
      const std::optional<uint64_t> read = header.count(big_endian);
      if (!read) return unless_cut();
      count = *read;
      if (!is_object && count > MAX_ELEMENTS) return Step::Unknown;
    } else {
      const Step shape = bjdata_shape(header, count, rank);
      if (shape != Step::Taken) return shape;
    }
    if (is_object || !type) {
      if (count == 0) return passed(header.offset());
      return opened(header.offset(), {.left = count, .item_marker = *marker, .is_object = is_object});
    }
    if (count == 0 && rank > 1) return Step::Unknown;
    return passed(saturating_add(header.offset(), saturating_mul(count, element_width(*type))));
  }
  if (header.cut()) return Step::Wait;
  if (!header.consume('#')) {
    if (header.cut()) return Step::Wait;
    return opened(header.offset(), {.left = UNTIL_CLOSED, .is_object = is_object});
  }
  const std::optional<uint64_t> count = header.count(big_endian);
  if (!count) return unless_cut();
  if (*count == 0) return passed(header.offset());
  return opened(header.offset(), {.left = *count, .is_object = is_object});
}

BinarySplitter::Step BinarySplitter::bjdata_shape(Header& header, uint64_t& count, size_t& rank) {
  const bool big_endian = syntax_ == Syntax::Ubjson;
  const auto unless_cut = [&] { return header.cut() ? Step::Wait : Step::Unknown; };
  std::optional<uint8_t> marker;
  if (header.consume('$')) {
    marker = header.byte();
    if (!marker || !header.consume('#')) return unless_cut();
  }
  if (header.cut()) return Step::Wait;
  std::optional<uint64_t> dims;
  if (marker || header.consume('#')) {
    dims = header.count(big_endian);
    if (!dims) return unless_cut();
    if (*dims > max_depth_) return Step::Unknown;
  }
  if (header.cut()) return Step::Wait;
  if (syntax_ == Syntax::Bjdata && !marker && header.consume('[')) return Step::Unknown;
  count = 1;
  rank = 0;
  while (dims ? rank < *dims : !header.consume(']')) {
    if (header.cut()) return Step::Wait;
    const std::optional<uint8_t> extent_marker = marker ? marker : header.byte();
    if (!extent_marker) return Step::Wait;
    const std::optional<uint64_t> extent = header.natural(*extent_marker, big_endian);
    if (!extent) return unless_cut();
    count = saturating_mul(count, *extent);
    if (count > MAX_ELEMENTS || ++rank > max_depth_) return Step::Unknown;
  }
  return header.cut() ? Step::Wait : Step::Taken;
}

// A key is text, a number, a boolean or nil; a container of unknown length goes on while no closing form is next, which
// the reader looks for in the next two bytes.
BinarySplitter::Step BinarySplitter::step_msgpack(Bytes bytes) {
  Level* level = levels_.empty() ? nullptr : &levels_.back();
  const bool at_key = level != nullptr && level->is_object && !level->at_value;
  if (level != nullptr && level->left == UNTIL_CLOSED && !(level->is_object && level->at_value)) {
    if (bytes.size() - next_ < 2) return Step::Wait;
    if (bytes[next_] == OwnForm && bytes[next_ + 1] == (level->is_object ? CLOSE_MAP : CLOSE_ARRAY)) {
      levels_.pop_back();
      return passed(next_ + 2);
    }
  }
  if (level != nullptr && pass_simple_items(bytes, MsgpackSizes{})) return Step::Taken;
  const uint8_t type = bytes[next_];
  if (at_key) {
    uint64_t end = next_ + MSGPACK_SCALAR_BYTES[type];
    if (type >= FixString && type < Nil) {
      end = next_ + 1 + (type - FixString);
    } else if (type >= String8 && type <= String32) {
      Header header(bytes, next_ + 1);
      const std::optional<uint64_t> length = header.number(size_t{1} << (type - String8), true);
      if (!length) return Step::Wait;
      end = saturating_add(header.offset(), *length);
    } else if (end == next_) {
      return Step::Unknown;
    }
    level->at_value = true;
    next_ = end;
    return Step::Taken;
  }
  if (const uint8_t scalar = MSGPACK_SCALAR_BYTES[type]) return passed(next_ + scalar);
  if (type < FixString) {
    const uint64_t count = type < FixArray ? type - FixMap : type - FixArray;
    if (count == 0) return passed(next_ + 1);
    return opened(next_ + 1, {.left = count, .is_object = type < FixArray});
  }
  if (type < Nil) return passed(next_ + 1 + (type - FixString));
  Header header(bytes, next_ + 1);
  const auto sized = [&](size_t width, uint64_t before_payload) {
    const std::optional<uint64_t> length = header.number(width, true);
    if (!length) return Step::Wait;
    return passed(saturating_add(header.offset() + before_payload, *length));
  };
  switch (type) {
    case OwnForm: return msgpack_own_form(header);
    case Binary8:
    case Binary16:
    case Binary32: return sized(size_t{1} << (type - Binary8), 0);
    case Extension8:
    case Extension16:
    case Extension32: return sized(size_t{1} << (type - Extension8), 1);
    case String8:
    case String16:
    case String32: return sized(size_t{1} << (type - String8), 0);
    case Array16:
    case Array32:
    case Map16:
    case Map32: {
      const bool is_map = type >= Map16;
      const std::optional<uint64_t> count = header.number(size_t{2} << (type - (is_map ? Map16 : Array16)), true);
      if (!count) return Step::Wait;
      if (*count == 0) return passed(header.offset());
      return opened(header.offset(), {.left = *count, .is_object = is_map});
    }
    default: return passed(next_ + 2 + (uint64_t{1} << (type - FixExtension1)));
  }
}

BinarySplitter::Step BinarySplitter::msgpack_own_form(Header& header) {
  const std::optional<uint8_t> form = header.byte();
  if (!form) return Step::Wait;
  if (*form == OPEN_MAP || *form == OPEN_ARRAY) {
    return opened(header.offset(), {.left = UNTIL_CLOSED, .is_object = *form == OPEN_MAP});
  }
  if (*form < Float32 || *form > Int64) return Step::Unknown;
  const std::optional<uint64_t> rank = header.number(1, true);
  if (!rank) return Step::Wait;
  std::optional<uint64_t> size = element_width(NUMBER_TYPES[*form - Float32]);
  for (uint64_t axis = 0; axis < *rank; ++axis) {
    const std::optional<uint64_t> extent = header.number(4, true);
    if (!extent) return Step::Wait;
    size = checked_mul(*size, *extent);
    if (!size) return Step::Unknown;
  }
  return passed(saturating_add(header.offset(), *size));
}

// Most of a long container is numbers, short texts, members that have one of those under a short key, and containers
// of them, whose first bytes tell their size or open them, so they are passed in a loop of their own.
template <class Sizes>
bool BinarySplitter::pass_simple_items(Bytes bytes, const Sizes& sizes) {
  const uint64_t start = next_;
  while (next_ < bytes.size()) {
    Level& level = levels_.back();
    if (level.item_marker != 0 || level.at_value) break;
    if (level.left == UNTIL_CLOSED) {
      if (const uint64_t closer = sizes.closer_size(bytes, next_, level.is_object)) {
        levels_.pop_back();
        next_ += closer;
        count_item();
        if (ended_) break;
        continue;
      }
    }
    uint64_t item = next_;
    if (level.is_object) {
      const uint64_t key = sizes.short_key_size(bytes, item);
      if (key == 0 || key >= bytes.size() - item) break;
      item += key;
    }
    if (const uint64_t size = sizes.simple_item_size(bytes, item)) {
      next_ = item + size;
      count_item();
      if (ended_) break;
      continue;
    }
    const Opener opener = sizes.opener(bytes, item);
    if (opener.left == 0 || levels_.size() + 2 >= max_depth_) break;
    level.at_value = level.is_object;
    next_ = item + 1;
    // Filled in place: a copy of a level put together on the stack would wait for its bytes to be stored.
    Level& opened = levels_.emplace_back();
    opened.left = opener.left;
    opened.is_object = opener.is_object;
  }
  return next_ != start;
}

BinarySplitter::Step BinarySplitter::passed(uint64_t offset) {
  next_ = offset;
  count_item();
  return Step::Taken;
}

// The reader refuses to go deeper than its limit; the splitter stops a level or two before it, which leaves the limit
// to the reader.
BinarySplitter::Step BinarySplitter::opened(uint64_t offset, Level level) {
  if (levels_.size() + 2 >= max_depth_) return Step::Unknown;
  levels_.push_back(level);
  next_ = offset;
  return Step::Taken;
}

void BinarySplitter::count_item() {
  while (!levels_.empty()) {
    Level& level = levels_.back();
    level.at_value = false;
    if (level.left == UNTIL_CLOSED || --level.left > 0) return;
    levels_.pop_back();
  }
  ended_ = true;
}

}  // namespace zop
