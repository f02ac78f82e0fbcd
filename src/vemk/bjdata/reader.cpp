/*
 * Reads BJData and UBJSON by recursive descent. A marker picks the case in read_payload, and
 * containers come back to read_next for their marked items, which skips no-ops and keeps the
 * nesting within max_depth. Typed arrays of fixed-width elements become one NdArray or a string,
 * and structures of arrays go to soa_read_payload. Objects and untyped arrays of all levels gather
 * their parts in one shared builder, from a mark taken at their start. The first error ends the
 * read.
 */
#include "vemk/bjdata/reader.h"

#include <fmt/core.h>

#include "platform/stack.h"
#include "vemk/bjdata/input.h"
#include "vemk/bjdata/soa_reader.h"
#include "vemk/value/key_template.h"
#include "vemk/value/ndops.h"
#include "vemk/value/tree_builder.h"

namespace zop {
namespace bjdata {
namespace {

/// How many rows an array has before its first axis of length 0.
uint64_t empty_row_count(const Dims& dims) {
  // Some extent must be 0, or the loop runs past the end. Dims of 3, 4 and 0 give 12 rows. If the
  // first extent is 0, the loop leaves 1, hence the separate case.
  uint64_t rows = 1;
  for (size_t axis = 0; dims[axis] != 0; ++axis) rows *= dims[axis];
  return dims.front() == 0 ? 0 : rows;
}

class Reader {
 public:
  Reader(Bytes data, const BjdataReadOptions& options, std::vector<NdArray*>* copied_arrays = nullptr)
      : in_(data, options), copied_arrays_(copied_arrays) {}

  size_t position() const { return in_.position(); }

  // Uses up the no-ops first, so padding at the end of the input does not count as a further
  // value.
  bool has_next() {
    in_.skip_no_ops();
    return !in_.at_end();
  }

  // An error ends the read, so the depth need not be restored on the way back.
  [[gnu::always_inline]] Result<Value> read_next() {
    in_.skip_no_ops();
    // A scalar takes a level as well: with a max_depth of 2, [5] is read and [[5]] is refused.
    if (!in_.descend()) return in_.too_deep();
    if (in_.at_end()) return in_.truncated();
    Result<Value> value = read_payload(*in_.read_le<uint8_t>());
    in_.ascend();
    return value;
  }

 private:
  bool ubjson() const { return in_.options().ubjson; }

  Result<Value> read_payload(uint8_t marker) {
    switch (marker) {
      case 'Z': return Value();
      case 'T': return Value::from_bool(true);
      case 'F': return Value::from_bool(false);
      case 'C': return builder_.key(as_text(TRY(in_.read_items(1))));
      case 'S': return String(TRY(in_.read_text()));
      case 'H': return bignum_from_str(TRY(in_.read_text()));
      case 'E': return read_extension();
      case '[': return with_stack([this] { return read_array(); });
      case '{': return with_stack([this] { return read_object(); });
      // With the type a constant, each case loads its bytes directly.
      case 'i': return in_.read_stored<int8_t>(ElementType::Int8);
      case 'U': return in_.read_stored<uint8_t>(ElementType::Uint8);
      case 'I': return in_.read_stored<int16_t>(ElementType::Int16);
      case 'u': return in_.read_stored<uint16_t>(ElementType::Uint16);
      case 'l': return in_.read_stored<int32_t>(ElementType::Int32);
      case 'm': return in_.read_stored<uint32_t>(ElementType::Uint32);
      case 'L': return in_.read_stored<int64_t>(ElementType::Int64);
      case 'M': return in_.read_stored<uint64_t>(ElementType::Uint64);
      case 'h': return in_.read_stored<Float16>(ElementType::Half);
      case 'd': return in_.read_stored<float>(ElementType::Single);
      case 'D': return in_.read_stored<double>(ElementType::Double);
      case 'B': return in_.read_stored<uint8_t>(ElementType::Byte);
      default: return Input::fail_at(position() - 1, fmt::format("an unknown marker 0x{:02X}", marker));
    }
  }

  /// An item of a typed container, which has no marker of its own.
  Result<Value> read_unmarked(uint8_t marker) {
    // Scalars cannot recurse and take no level here. Containers must, because read_next is not
    // there to count it for them, and typed containers within typed containers would escape
    // max_depth.
    if (marker != '[' && marker != '{') return read_payload(marker);
    if (!in_.descend()) return in_.too_deep();
    Result<Value> value = read_payload(marker);
    in_.ascend();
    return value;
  }

  Result<Value> read_extension() {
    // A negative type is stored in two's complement under M.
    const uint64_t type = in_.consume('M') ? TRY(in_.read_number(ElementType::Uint64)).u64() : TRY(in_.read_count());
    return extension_new(static_cast<int64_t>(type), ByteBuffer(as_bytes(TRY(in_.read_text()))));
  }

  /// Moves past the no-ops, and past `closer` if that comes next.
  Result<bool> read_closer(uint8_t closer) {
    if (!has_next()) return in_.truncated();
    return in_.consume(closer);
  }

  Result<Value> read_array() {
    if (in_.consume('$')) return read_typed_array();
    const size_t mark = builder_.array_mark();
    if (in_.consume('#')) {
      for (uint64_t left = TRY(in_.read_item_count()); left > 0; --left) builder_.push_item(TRY(read_next()));
    } else {
      while (!TRY(read_closer(']'))) builder_.push_item(TRY(read_next()));
    }
    return builder_.finish_array(mark);
  }

  Result<Value> read_typed_array() {
    // In BJData a { after the $ starts a schema, while in UBJSON it is an ordinary item type. It
    // is only peeked at, and left for soa_read_payload.
    if (!ubjson() && in_.peek() == '{') return soa_read_payload(in_, SoaOrder::Rows);
    const uint8_t marker = TRY(in_.read_byte());
    TRY(in_.expect('#', "a typed array without a count"));
    Shape shape = TRY(in_.read_shape());
    if (const std::optional<ElementType> type = fixed_width_type(marker)) return read_elements(*type, std::move(shape));
    if (!ubjson()) return in_.fail(quoted_marker(marker) + " is not allowed as an array type");
    return read_unmarked_items(marker, TRY(in_.element_count(shape)));
  }

  Result<Value> read_unmarked_items(uint8_t marker, uint64_t count) {
    // These items take no bytes, so the count alone could demand any amount of memory and is
    // charged to a budget. Other items take at least a byte each, which bounds their count by the
    // input.
    if (marker == 'Z' || marker == 'T' || marker == 'F' || marker == NO_OP) {
      TRY(in_.charge_empty_values(count));
    } else if (count > in_.remaining()) {
      return in_.fail_short("a count larger than the data", count - in_.remaining());
    }
    Array items;
    for (; count > 0; --count) items.push_back(TRY(read_unmarked(marker)));
    return items;
  }

  Result<Value> read_elements(ElementType type, Shape shape) {
    const uint64_t count = TRY(in_.element_count(shape));
    // Dims of 1000000 and 0 have no elements and still stand for a million empty rows, so the rows
    // are charged.
    if (count == 0) TRY(in_.charge_empty_values(empty_row_count(shape.dims)));
    const Bytes payload = TRY(in_.read_items(count, element_width(type)));
    // One dimension of characters is a string; with more, or with none, they stay an array.
    if (type == ElementType::Char && shape.dims.size() == 1) return String(as_text(payload));
    if (shape.dims.empty()) shape.dims = {1};
    Value array = value_from_ndarray(TRY(ndarray_new_checked(type, std::move(shape.dims), storage_of(payload, type),
                                                             {.column_major = shape.column_major})));
    // The pointer must stay good while the value moves into its parent, so this relies on a move
    // leaving the NdArray where it is.
    if (copied_arrays_) copied_arrays_->push_back(&array.mutable_ndarray());
    return array;
  }

  NdStorage storage_of(Bytes payload, ElementType type) const {
    const BjdataReadOptions& options = in_.options();
    // A view carries shared_input along with the bytes that lie in it. UBJSON elements need their
    // bytes swapped, which is done in a copy and not in the input.
    if (options.borrow_payloads && options.shared_input && !ubjson() && !payload.empty() &&
        payload.size() >= options.min_borrowed_bytes) {
      return SharedView{options.shared_input, payload};
    }
    NdStorage storage = copy_to_owned_buffer(payload);
    if (ubjson()) swap_element_bytes(storage.mutable_bytes(), type);
    return storage;
  }

  Result<Value> read_object() {
    if (in_.consume('$')) return read_typed_object();
    const size_t mark = builder_.object_mark();
    if (in_.consume('#')) {
      for (uint64_t left = TRY(in_.read_item_count()); left > 0; --left) TRY(read_member(mark));
    } else {
      while (!TRY(read_closer('}'))) TRY(read_member(mark));
    }
    return builder_.finish_object(mark);
  }

  // A key and a member are read once for each entry, and kept inline in the loop of their object: as calls they
  // made up an eighth of the instructions of a read.

  /// A key of the object whose entries start at `mark`.
  [[gnu::always_inline]] Result<String> read_key(size_t mark) {
    in_.skip_no_ops();
    // The key is looked up by depth and by its place in the object: the third key finds two
    // entries pushed since the mark, and so has place 2.
    return keys_.get(in_.depth(), builder_.object_mark() - mark, TRY(in_.read_text()), builder_);
  }

  [[gnu::always_inline]] Result<void> read_member(size_t mark) {
    String key = TRY(read_key(mark));
    // The call to read_next would silently skip this no-op, so it has to be caught first.
    if (in_.peek() == NO_OP) return in_.fail("a no-op between a key and its value");
    // The entry is pushed once its value is complete: an object within the value uses the same
    // builder, and its entries must be gathered before this one is added.
    builder_.push_entry(std::move(key), TRY(read_next()));
    return {};
  }

  Result<Value> read_typed_object() {
    if (!ubjson() && in_.peek() == '{') return soa_read_payload(in_, SoaOrder::Columns);
    const uint8_t marker = TRY(in_.read_byte());
    if (in_.at_end()) return in_.truncated();
    if (!ubjson() && !fixed_width_type(marker)) {
      return in_.fail(quoted_marker(marker) + " is not allowed as an object type");
    }
    if (!in_.consume('#')) return in_.fail("a typed object without a count");
    const size_t mark = builder_.object_mark();
    // An entry has at least the length of its key, so the input bounds the count even where the
    // values, such as Z in UBJSON, take no bytes.
    for (uint64_t left = TRY(in_.read_item_count()); left > 0; --left) {
      String key = TRY(read_key(mark));
      builder_.push_entry(std::move(key), TRY(read_unmarked(marker)));
    }
    return builder_.finish_object(mark);
  }

  Input in_;
  std::vector<NdArray*>* copied_arrays_;
  TreeBuilder builder_;
  KeyTemplate keys_;
};

}  // namespace
}  // namespace bjdata

Result<LeadingValue> bjdata_read_one(Bytes data, const BjdataReadOptions& options,
                                     std::vector<NdArray*>* copied_arrays) {
  bjdata::Reader reader(data, options, copied_arrays);
  // Braces evaluate their parts from left to right, so the position is taken after the read.
  return LeadingValue{TRY(reader.read_next()), reader.position()};
}

Result<Value> bjdata_read_all(Bytes data, const BjdataReadOptions& options) {
  bjdata::Reader reader(data, options);
  Array values;
  while (reader.has_next()) values.push_back(TRY(reader.read_next()));
  // Input of nothing but no-ops ends here too.
  if (values.empty()) return malformed("bjdata: no data");
  return values.size() == 1 ? values.front() : values;
}

}  // namespace zop
