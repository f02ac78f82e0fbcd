/*
 * Decodes MessagePack bytes into values by recursive descent. `read_next` takes one type byte and
 * chooses a handler, and the container handlers come back to it for their items, one level deeper
 * each time. Finished children wait in a shared builder until their container gathers those above
 * its mark. Cursor, depth count and builder are left as they stand when a read fails, so `start`
 * must come before the next one. With `type_array_data_` set, lists behind certain annotation keys
 * go straight into typed storage, and whatever does not fit that path is rewound and read the
 * plain way.
 */
#include "vemk/msgpack/reader.h"

#include <fmt/core.h>

#include <cmath>

#include "platform/byte_cursor.h"
#include "platform/stack.h"
#include "vemk/jdata/annotation_hint.h"
#include "vemk/json/number_text.h"
#include "vemk/msgpack/format.h"
#include "vemk/msgpack/number_list.h"
#include "vemk/value/key_template.h"
#include "vemk/value/ndops.h"
#include "vemk/value/numbers.h"
#include "vemk/value/storage.h"
#include "vemk/value/tree_builder.h"

namespace zop {
namespace msgpack {
namespace {

[[gnu::cold]] std::unexpected<DataError> fail_at(size_t offset, std::string_view problem) {
  return malformed("msgpack: " + std::string(problem), offset);
}

// NaN and the infinities get fixed names first, so only finite numbers reach the digit search. The
// sign is passed apart from the digits, which lets -0.0 keep it.
String float_key(double value) {
  if (std::isnan(value)) return String("nan");
  if (std::isinf(value)) return String(value < 0 ? "-inf" : "inf");
  ByteBuffer text;
  format_number(std::signbit(value), shortest_digits(value), std::numeric_limits<double>::max_digits10, text);
  return String(text.text());
}

// Returns nothing for a value that cannot be a key, such as an array, and leaves the error to the
// caller. The integer 7 and the string "7" give the same key.
std::optional<String> key_text(const Value& key) {
  if (key.is_string()) return key.string();
  if (key.is_null()) return String("null");
  if (key.is_bool()) return String(key.boolean() ? "true" : "false");
  if (!key.is_number()) return std::nullopt;
  return key.is_f64() ? float_key(key.f64()) : String(fmt::format("{}", number_as_integer(key)));
}

// True for 0xA0 to 0xBF, where the type byte minus 0xA0 is a length of 0 to 31.
constexpr bool is_fix_string(uint8_t type) { return type >= FixString && type < Nil; }

}  // namespace

class Reader {
 public:
  Reader(uint64_t max_depth, bool type_array_data)
      : in_(Bytes{}), max_depth_(max_depth), levels_left_(max_depth), type_array_data_(type_array_data) {}

  /// Goes on with `data`, and forgets what a failed read left behind; the keys that it has learnt stay.
  void start(Bytes data) {
    // A failed read returns without giving back the levels it took and leaves half-built
    // containers in the builder, so both are reset here. The list pointers belong to values of the
    // read before.
    in_ = ByteCursor(data);
    levels_left_ = max_depth_;
    builder_.reset();
    typed_lists_.clear();
  }

  /// Lets go of the room that a large value took, which the next values of a stream seldom need.
  void finish() { builder_.reset_and_trim(); }

  size_t position() const { return in_.position(); }
  bool has_next() const { return !in_.at_end(); }
  std::span<NdArray* const> typed_lists() const { return typed_lists_; }

  // Each test relies on the ones before it having failed: 0x93 is not below 0x90 but is below
  // 0xA0, so it is an array of 3 items. What reaches `read_payload` lies between 0xC0 and 0xDF.
  [[gnu::always_inline]] Result<Value> read_next() {
    if (in_.at_end()) return truncated();
    // Checked before the type byte is taken, so the error points at the value itself. It also
    // keeps the unsigned count from going below zero in `read_items`. With a `max_depth` of 1, a
    // number or an empty array is read, but an array with an item fails at the item.
    if (levels_left_ == 0) return fail_at(position(), "the data are nested too deeply");
    const uint8_t type = *in_.read_be<uint8_t>();
    if (type < FixMap) return Value::from_u64(type, ElementType::Uint8);
    if (type < FixArray) return read_map(type - FixMap);
    if (type < FixString) return read_array(type - FixArray);
    if (type < Nil) return read_string(type - FixString);
    if (type >= NegativeFixInt) return Value::from_i64(static_cast<int8_t>(type), ElementType::Int8);
    return read_payload(type);
  }

 private:
  // The offset is the end of the data, wherever the cursor stands, and `bytes_needed` is a lower
  // bound.
  std::unexpected<DataError> truncated(uint64_t bytes_needed = 1) const {
    return cut_short("msgpack: unexpected end of data", position() + in_.remaining(), bytes_needed);
  }

  Result<Bytes> take(uint64_t count) {
    if (const std::optional<Bytes> bytes = in_.take(count)) return *bytes;
    // A length of 10 with 4 bytes left reports 6 more as needed.
    return truncated(count - in_.remaining());
  }

  template <class T>
  Result<T> read() {
    if (const std::optional<T> number = in_.read_be<T>()) return *number;
    return truncated();
  }

  // The type byte is already behind the cursor. Where a length follows, `TRY` reads it before the
  // handler runs, so a handler starts at the first byte of its content.
  Result<Value> read_payload(uint8_t type) {
    switch (type) {
      case Nil: return Value();
      case False: return Value::from_bool(false);
      case True: return Value::from_bool(true);
      case OwnForm: return read_own_form();
      case Binary8: return read_binary(TRY(read<uint8_t>()));
      case Binary16: return read_binary(TRY(read<uint16_t>()));
      case Binary32: return read_binary(TRY(read<uint32_t>()));
      case Extension8: return read_extension(TRY(read<uint8_t>()));
      case Extension16: return read_extension(TRY(read<uint16_t>()));
      case Extension32: return read_extension(TRY(read<uint32_t>()));
      case String8: return read_string(TRY(read<uint8_t>()));
      case String16: return read_string(TRY(read<uint16_t>()));
      case String32: return read_string(TRY(read<uint32_t>()));
      case Array16: return read_array(TRY(read<uint16_t>()));
      case Array32: return read_array(TRY(read<uint32_t>()));
      case Map16: return read_map(TRY(read<uint16_t>()));
      case Map32: return read_map(TRY(read<uint32_t>()));
      case Float32: return read_number<float>(ElementType::Single);
      case Float64: return read_number<double>(ElementType::Double);
      case Uint8: return read_number<uint8_t>(ElementType::Uint8);
      case Uint16: return read_number<uint16_t>(ElementType::Uint16);
      case Uint32: return read_number<uint32_t>(ElementType::Uint32);
      case Uint64: return read_number<uint64_t>(ElementType::Uint64);
      case Int8: return read_number<int8_t>(ElementType::Int8);
      case Int16: return read_number<int16_t>(ElementType::Int16);
      case Int32: return read_number<int32_t>(ElementType::Int32);
      case Int64: return read_number<int64_t>(ElementType::Int64);
      // Only 0xD4 to 0xD8 are left, whose lengths are the powers of two from 1 to 16: 0xD6 gives 1
      // << 2, or 4 bytes.
      default: return read_extension(size_t{1} << (type - FixExtension1));
    }
  }

  /// A number of `type`, which `T` stores.
  template <class T>
  Result<Value> read_number(ElementType type) {
    return number_from_stored(TRY(read<T>()), type);
  }

  Result<Value> read_string(size_t length) { return String(as_text(TRY(take(length)))); }

  // The bytes are copied, so the array does not depend on the input staying alive.
  Result<Value> read_binary(size_t length) {
    return value_from_ndarray(ndarray_vector(ElementType::Byte, copy_to_owned_buffer(TRY(take(length)))));
  }

  Result<Value> read_extension(size_t length) {
    // The extension's type stands between the length and the data and is not counted in the
    // length. It is signed: 0xFF is type -1.
    const int8_t type = TRY(read<int8_t>());
    return extension_new(type, ByteBuffer(TRY(take(length))));
  }

  /// A key of the map whose entries start at `mark`.
  Result<String> read_key(size_t mark) {
    // Short text keys skip the general path. When no level is left, the key goes to
    // `read_other_key` instead, where `read_next` reports the depth error.
    if (has_next() && is_fix_string(*in_.peek()) && levels_left_ > 0) [[likely]] {
      const std::string_view text = as_text(TRY(take(*in_.read_be<uint8_t>() - FixString)));
      // A learnt key is looked up by its depth and by the number of entries already in its map;
      // the first key of the outermost map is at depth 1, index 0.
      return keys_.get(max_depth_ - levels_left_, builder_.object_mark() - mark, text, builder_);
    }
    return read_other_key();
  }

  // Takes longer strings, numbers, booleans and nil, and the cases in which the short path may not
  // run. The key is read as a full value first, so a container used as a key is refused only once
  // it has been read.
  [[gnu::noinline]] Result<String> read_other_key() {
    const size_t start = position();
    if (std::optional<String> key = key_text(TRY(read_next()))) return builder_.key(*key);
    return fail_at(start, "a map key must be text, a number, a boolean or nil");
  }

  /// Calls `read_item` one level deeper for as long as `has_more` says so.
  Result<void> read_items(const auto& has_more, const auto& read_item) {
    // `has_more` is asked before each item, so an empty container reads none. An error leaves
    // through `TRY` and skips the increment below; `start` makes up for that.
    return with_stack([&]() -> Result<void> {
      --levels_left_;
      while (TRY(has_more())) TRY(read_item());
      ++levels_left_;
      return {};
    });
  }

  Result<Value> read_array_while(const auto& has_more) {
    // The items of this array are those pushed after the mark. An inner array has gathered its own
    // by the time it is pushed as one item, so the two do not mix.
    const size_t mark = builder_.array_mark();
    TRY(read_items(has_more, [this]() -> Result<void> {
      builder_.push_item(TRY(read_next()));
      return {};
    }));
    return builder_.finish_array(mark);
  }

  Result<Value> read_map_while(const auto& has_more) {
    const size_t mark = builder_.object_mark();
    // One hint for each map: a type noted in a nested map has no effect on the data of the outer
    // one.
    AnnotationHint hint;
    TRY(read_items(has_more, [&]() -> Result<void> {
      String key = TRY(read_key(mark));
      if (type_array_data_ && AnnotationHint::may_name_member(key.view())) [[unlikely]] {
        // `read_member` looks at the key through a view, so the key is moved only after the value
        // has been read.
        Value value = TRY(read_member(key.view(), hint));
        builder_.push_entry(std::move(key), std::move(value));
      } else {
        builder_.push_entry(std::move(key), TRY(read_next()));
      }
      return {};
    }));
    return builder_.finish_object(mark);
  }

  /// The value of a member, which may be the data of an annotation whose type `hint` knows, or its payload.
  [[gnu::noinline]] Result<Value> read_member(std::string_view key, AnnotationHint& hint) {
    // Holds only if the type was noted earlier in the same map. Data that come before their type
    // are read as a plain value.
    if (const std::optional<ElementType> type = hint.data_type(key)) {
      return read_list_or_value([&] { return read_elements(*type); });
    }
    if (key == "_ArrayZipData_") {
      return read_list_or_value([&] { return read_list<AsPayloadByte>(ElementType::Uint8); });
    }
    Value value = TRY(read_next());
    hint.note(key, value);
    return value;
  }

  /// What `read_list` makes of the next value, or else the value as it is.
  Result<Value> read_list_or_value(const auto& read_list) {
    // The copied cursor is the way back: if `read_list` gives nothing, the value is read again
    // from its type byte, and any error is then the one of the plain reading. An error from
    // `read_list` itself is final.
    const ByteCursor start = in_;
    if (std::optional<Value> typed = TRY(read_list())) return *std::move(typed);
    in_ = start;
    return read_next();
  }

  Result<std::optional<Value>> read_elements(ElementType type) {
    const auto read = [&]<class To>(To) { return read_list<AsElement<To>>(type); };
    // A logical array is read as `bool` and not as its storage type, so that numbers in the list
    // go through the conversion to `bool`. The argument of `read` only carries the type.
    return type == ElementType::Logical ? read(bool{}) : with_storage_type(type, read);
  }

  /// A list of numbers and booleans as a one-dimensional array of `type`, which `Conversion` stores; nothing if it is
  /// some other value. A list that the bytes cut short is cut short as a value would be, without reading it as one.
  template <class Conversion>
  Result<std::optional<Value>> read_list(ElementType type) {
    // Its items lie a level deeper than the list, where each must be allowed.
    if (levels_left_ < 2) return std::nullopt;
    const std::optional<uint64_t> count = read_list_header();
    // An empty list stays a plain array. Every item takes a byte at least, so a count above the
    // bytes left cannot be met; `read_array` has the error for it.
    if (!count || *count == 0 || *count > in_.remaining()) return std::nullopt;
    // A count that the items do not bear out may ask for more than there is, which only the plain list may refuse.
    Result<NdStorage> storage = storage_zeroed_fresh(*count * sizeof(typename Conversion::Stored));
    if (!storage) return std::nullopt;
    // The runs move their own pointers, and `in_` follows only after the whole list has been read.
    const Bytes rest = in_.rest();
    NumberRuns<Conversion> runs{
        .next = rest.data(), .end = rest.data() + rest.size(), .out = storage->mutable_bytes().data()};
    if (!runs.read(*count)) {
      if (!runs.ran_out()) return std::nullopt;
      // Each item left takes a byte at least.
      const auto written = static_cast<uint64_t>(runs.out - storage->mutable_bytes().data());
      const uint64_t left = *count - written / sizeof(typename Conversion::Stored);
      const auto held = static_cast<uint64_t>(runs.end - runs.next);
      // If 6 of 10 items are stored and 1 byte is held, 4 items are left and at least 3 more bytes
      // are needed. If the bytes held would cover the items left at one byte each, the last item
      // is cut inside its number and 1 is reported.
      return truncated(left > held ? left - held : 1);
    }
    in_.skip(static_cast<size_t>(runs.next - rest.data()));
    Value list = value_from_ndarray(ndarray_vector(type, *std::move(storage)));
    // Noted last, so a list that was given up leaves no pointer behind. The array must keep its
    // address while the value moves into the tree.
    typed_lists_.push_back(&list.mutable_ndarray());
    return list;
  }

  // Moves the cursor even when it returns nothing, which the caller undoes. 0x93 gives 3.
  std::optional<uint64_t> read_list_header() {
    const std::optional<uint8_t> type = in_.read_be<uint8_t>();
    if (!type) return std::nullopt;
    if (*type >= FixArray && *type < FixString) return *type - FixArray;
    if (*type == Array16) return in_.read_be<uint16_t>();
    if (*type == Array32) return in_.read_be<uint32_t>();
    return std::nullopt;
  }

  Result<Value> read_array(size_t count) {
    // Refuses a count that the data cannot hold before any item is read, as each takes a byte at
    // least.
    if (count > in_.remaining()) {
      return cut_short("msgpack: an array longer than the data", position(), count - in_.remaining());
    }
    // The count wraps round at the last question, after which nothing asks again.
    return read_array_while([&]() -> Result<bool> { return count-- > 0; });
  }

  Result<Value> read_map(size_t count) {
    // Counts one byte for each entry, though key and value take two at least: 3 entries with 4
    // bytes left pass here and run out during reading.
    if (count > in_.remaining()) {
      return cut_short("msgpack: a map longer than the data", position(), count - in_.remaining());
    }
    return read_map_while([&]() -> Result<bool> { return count-- > 0; });
  }

  /// Whether a container of unknown length goes on; if not, moves past its end.
  Result<bool> stays_open(uint8_t closer) {
    const Bytes next = in_.rest();
    // Even when another item follows, the two bytes of the closing mark must still come, so fewer
    // than two means that the data are cut short.
    if (next.size() < 2) return truncated();
    // Both bytes must match, since 0xC1 may also begin an item such as a typed array. The skip
    // runs only on a match.
    return !(next[0] == OwnForm && next[1] == closer && in_.skip(2));
  }

  Result<Value> read_own_form() {
    // Behind the 0xC1, so the errors below point at the byte that names the form.
    const size_t start = position();
    const uint8_t form = TRY(read<uint8_t>());
    if (form == OPEN_MAP) return read_map_while([this] { return stays_open(CLOSE_MAP); });
    if (form == OPEN_ARRAY) return read_array_while([this] { return stays_open(CLOSE_ARRAY); });
    // 0xCD is 3 above `Float32`, and entry 3 of the table is `Uint16`.
    if (form >= Float32 && form <= Int64) return read_typed_array(NUMBER_TYPES[form - Float32]);
    if (form == CLOSE_MAP || form == CLOSE_ARRAY) {
      return fail_at(start, "the end of a container of unknown length (0xc1) where none is open");
    }
    if ((form >= FixMap && form < FixString) || (form >= Array16 && form <= Map32)) {
      return fail_at(start, "records with a template (0xc1 before an array or map) are not read");
    }
    return fail_at(start, "an unknown 0xc1 form");
  }

  Result<Value> read_typed_array(ElementType type) {
    const size_t start = position();
    Dims dims(TRY(read<uint8_t>()));
    // With no dimensions a single number follows, which is returned as a plain number.
    if (dims.empty()) return with_storage_type(type, [&]<class T>(T) { return read_number<T>(type); });
    // Starts at the width of an element, so the product is in bytes: 2 by 3 of `Int16` gives 2 * 2
    // * 3 = 12. An overflow is refused even if a later dimension is zero.
    std::optional<uint64_t> size = element_width(type);
    for (uint64_t& extent : dims) {
      extent = TRY(read<uint32_t>());
      size = checked_mul(*size, extent);
      if (!size) return fail_at(start, "a typed array too large");
    }
    // `take` holds the size against the data before anything is copied. The bytes are then swapped
    // in the copy, because the input is big-endian.
    NdStorage storage = copy_to_owned_buffer(TRY(take(*size)));
    swap_element_bytes(storage.mutable_bytes(), type);
    return value_from_ndarray(TRY(ndarray_new_checked(type, std::move(dims), std::move(storage))));
  }

  ByteCursor in_;
  uint64_t max_depth_;
  // `max_depth_` less the number of containers now open.
  uint64_t levels_left_;
  bool type_array_data_;
  TreeBuilder builder_;
  // Not cleared by `start`, so that later values of a stream profit from it.
  KeyTemplate keys_;
  std::vector<NdArray*> typed_lists_;
};

}  // namespace msgpack

MsgpackReader::MsgpackReader(const BjdataReadOptions& options, bool type_array_data)
    : reader_(std::make_unique<msgpack::Reader>(options.max_depth, type_array_data)) {}

// Defined here because the `unique_ptr` needs the complete `Reader` to delete it.
MsgpackReader::~MsgpackReader() = default;

Result<LeadingValue> MsgpackReader::read_one(Bytes data) {
  reader_->start(data);
  Result<Value> value = reader_->read_next();
  // Comes before the `TRY`, so the builder lets go of its room after a failure too. The position
  // is not touched and tells how many bytes the value took.
  reader_->finish();
  return LeadingValue{TRY(std::move(value)), reader_->position()};
}

std::span<NdArray* const> MsgpackReader::typed_lists() const { return reader_->typed_lists(); }

Result<LeadingValue> msgpack_read_one(Bytes data, const BjdataReadOptions& options) {
  return MsgpackReader(options).read_one(data);
}

Result<Value> msgpack_read_all(Bytes data, const BjdataReadOptions& options) {
  // One reader serves the whole stream, so keys learnt from one value help with the next. The
  // first error discards all values read so far.
  msgpack::Reader reader(options.max_depth, false);
  reader.start(data);
  Array values;
  while (reader.has_next()) values.push_back(TRY(reader.read_next()));
  if (values.empty()) return malformed("msgpack: no data");
  // The two values 1 and 2 in a row come out like the single array [1, 2].
  return values.size() == 1 ? values.front() : values;
}

}  // namespace zop
