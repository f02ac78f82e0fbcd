// `Value`, the one data type that readers, filters and writers exchange, and its two containers.
//
// A value is 16 bytes: a tag, and a scalar or a pointer to a shared payload. Copying adds a reference. A payload is
// immutable while it is shared, so every change first takes a private copy unless there is only one owner: move a
// value rather than copy it wherever it is about to be changed.
#pragma once

#include <bit>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/byte_buffer.h"
#include "vemk/value/element_type.h"
#include "vemk/value/payload.h"
#include "vemk/value/string.h"

namespace zop {

class KeyIndex;
class Value;
struct Entry;
struct NdArray;

enum class ValueKind : uint8_t { Null, Boolean, Number, String, Array, Object, NdArray, Extension, Bignum };
enum class NumberKind : uint8_t { Signed, Unsigned, Double };

/// Frees a payload whose last reference is gone, and all that only it owns, with neither recursion nor allocation.
void drop_value_tree(ValueKind kind, Counted* payload) noexcept;

/// Gives up one reference. Out of line, so that the many places that release a value stay small enough to be inlined.
[[gnu::noinline]] void release_payload(ValueKind kind, Counted* payload) noexcept;

/// What `Array` and `ObjectMap` share: a counted, copy-on-write run of items behind a header.
template <class Item, class Header, ValueKind KIND>
class Sequence {
 public:
  Sequence() = default;
  Sequence(const Sequence& other) : body_(other.body_) {
    if (body_) body_->retain();
  }
  Sequence(Sequence&& other) noexcept : body_(std::exchange(other.body_, nullptr)) {}
  Sequence& operator=(Sequence other) noexcept {
    std::swap(body_, other.body_);
    return *this;
  }
  ~Sequence() {
    if (body_ && body_->release()) drop_value_tree(KIND, body_);
  }

  size_t size() const { return body_ ? header()->size : 0; }
  bool empty() const { return size() == 0; }
  const Item* begin() const { return body_ ? items() : nullptr; }
  const Item* end() const { return body_ ? items() + header()->size : nullptr; }
  const Item* data() const { return begin(); }
  const Item& operator[](size_t i) const { return items()[i]; }
  const Item& front() const { return items()[0]; }
  const Item& back() const { return items()[size() - 1]; }

  /// Whether a change would be made in place.
  bool is_unique() const { return !body_ || body_->is_unique(); }

  /// Takes a private copy if the items are shared, and makes room for `extra` more.
  void reserve_extra(size_t extra) {
    if (!body_ || header()->spare < extra || !body_->is_unique()) [[unlikely]]
      make_room(extra);
  }

 protected:
  Header* header() const { return static_cast<Header*>(body_); }
  /// Where the block's room for items begins; the items themselves may begin further on.
  Item* base() const { return reinterpret_cast<Item*>(header() + 1); }
  Item* items() const { return base() + header()->front_gap; }

  std::span<Item> unique_items() {
    if (!body_) return {};
    reserve_extra(0);
    return {items(), header()->size};
  }

  /// Adds the items that `construct` builds at the address that it is given.
  template <class Construct>
  void add_items(size_t count, Construct construct) {
    if (count == 0) return;
    reserve_extra(count);
    Header& block = *header();
    construct(items() + block.size);
    block.size += count;
    block.spare = block.spare > count ? static_cast<uint32_t>(block.spare - count) : 0;
  }

  void truncate(size_t size);

  /// Takes over the bytes of `items` for a sequence that is still empty. The caller forgets the items unrun.
  void relocate_items(std::span<Item> items);

 private:
  void make_room(size_t extra);

  Counted* body_ = nullptr;  ///< null when nothing was ever added
};

class Array : public Sequence<Value, Block, ValueKind::Array> {
 public:
  Array() = default;
  Array(std::initializer_list<Value> values);

  static Array copy_of(std::span<const Value> values);
  /// Leaves nulls in `values`.
  static Array moved_from(std::span<Value> values);
  /// Takes the values over as bytes: the caller must forget them without destroying them.
  static Array relocated_from(std::span<Value> values);

  std::span<Value> mutable_items();
  void push_back(Value value);
  /// `values` must not lie in this array, unless the array is shared.
  void append(std::span<const Value> values);
  /// Cuts the array, or pads it with nulls.
  void resize(size_t size);
};

struct ObjectHeader : Block {
  KeyIndex* index = nullptr;
  /// The room left before the first entry by entries removed from the front. It is never larger than `size`.
  size_t front_gap = 0;
};

/// Entries in the order of their insertion. Keys may repeat; a lookup finds the first. Small objects are scanned, and
/// a large one builds a `KeyIndex` when it is first searched.
class ObjectMap : public Sequence<Entry, ObjectHeader, ValueKind::Object> {
 public:
  ObjectMap() = default;
  ObjectMap(std::initializer_list<std::pair<std::string_view, Value>> pairs);

  /// Takes the entries as they are, repeated keys too, and leaves empty ones in `entries`.
  static ObjectMap moved_from(std::span<Entry> entries);
  /// Takes the entries over as bytes: the caller must forget them without destroying them.
  static ObjectMap relocated_from(std::span<Entry> entries);

  /// The value of the first entry with this key, or null.
  const Value* get(std::string_view key) const;
  Value& mutable_value(size_t position);

  /// Removes the entries at `positions`, which are ascending and distinct.
  void erase(std::span<const size_t> positions);
  /// Removes every entry with this key. In a large object that is searched, that costs about a lookup when the
  /// entry is near either end; elsewhere, the entries on the side nearer an end move over by one.
  void erase_key(std::string_view key);

  friend std::optional<size_t> object_find(const ObjectMap& map, std::string_view key);
  friend void object_push_entry(ObjectMap& map, String key, Value value);

 private:
  const KeyIndex& index() const;
  /// Removes the entry at `position`, whose key no other entry has.
  void erase_unique(size_t position);
  /// Moves the entries to the start of the block.
  void close_front_gap();
};

/// The position of the first entry with this key.
std::optional<size_t> object_find(const ObjectMap& map, std::string_view key);
/// Appends without looking for the key.
void object_push_entry(ObjectMap& map, String key, Value value);
/// Replaces the value of the first entry with this key, or appends an entry.
void object_insert(ObjectMap& map, String key, Value value);

/// An application's own type in MessagePack or BJData.
struct Extension {
  int64_t type;
  ByteBuffer data;
};

/// The payload of the kinds that are ordinary structs.
template <class T>
struct Boxed : Counted {
  T content;
};

class Value {
 public:
  Value() : tag_(tag_of(ValueKind::Null)), bits_(0) {}
  Value(String text) : tag_(tag_of(ValueKind::String)), string_(std::move(text)) {}
  Value(Array items) : tag_(tag_of(ValueKind::Array)), array_(std::move(items)) {}
  Value(ObjectMap entries) : tag_(tag_of(ValueKind::Object)), object_(std::move(entries)) {}

  static Value from_bool(bool value) { return Value(tag_of(ValueKind::Boolean), value); }
  static Value from_i64(int64_t value, ElementType type = ElementType::Int64) {
    return Value(tag_of(NumberKind::Signed, type), static_cast<uint64_t>(value));
  }
  static Value from_u64(uint64_t value, ElementType type = ElementType::Uint64) {
    return Value(tag_of(NumberKind::Unsigned, type), value);
  }
  static Value from_f64(double value, ElementType type = ElementType::Double) {
    return Value(tag_of(NumberKind::Double, type), std::bit_cast<uint64_t>(value));
  }
  friend Value bignum_from_str(std::string_view text);
  friend Value value_from_ndarray(NdArray array);
  friend Value extension_new(int64_t type, ByteBuffer data);

  [[gnu::always_inline]] Value(const Value& other) : tag_(other.tag_), bits_(other.bits_) {
    if (has_payload()) payload_->retain();
  }
  [[gnu::always_inline]] Value(Value&& other) noexcept
      : tag_(std::exchange(other.tag_, tag_of(ValueKind::Null))), bits_(other.bits_) {}
  // The old content goes last, so `other` may be a part of it.
  [[gnu::always_inline]] Value& operator=(Value other) noexcept {
    const Value old(std::move(*this));
    tag_ = std::exchange(other.tag_, tag_of(ValueKind::Null));
    bits_ = other.bits_;
    return *this;
  }
  [[gnu::always_inline]] ~Value() {
    if (has_payload()) release_payload(kind(), payload_);
  }

  ValueKind kind() const { return static_cast<ValueKind>(tag_ & 0xFF); }
  bool is_null() const { return kind() == ValueKind::Null; }
  bool is_bool() const { return kind() == ValueKind::Boolean; }
  bool is_number() const { return kind() == ValueKind::Number; }
  bool is_string() const { return kind() == ValueKind::String; }
  bool is_array() const { return kind() == ValueKind::Array; }
  bool is_object() const { return kind() == ValueKind::Object; }
  bool is_ndarray() const { return kind() == ValueKind::NdArray; }
  bool is_extension() const { return kind() == ValueKind::Extension; }
  bool is_bignum() const { return kind() == ValueKind::Bignum; }
  /// A number of `NumberKind::Double`.
  bool is_f64() const { return (tag_ & 0xFFFF) == tag_of(NumberKind::Double, ElementType{}); }

  // The caller of an accessor has checked the kind; access.h has the ones that check it themselves.
  bool boolean() const { return bits_ != 0; }
  NumberKind number_kind() const { return static_cast<NumberKind>(tag_ >> 8 & 0xFF); }
  ElementType element_type() const { return static_cast<ElementType>(tag_ >> 16 & 0xFF); }
  int64_t i64() const { return static_cast<int64_t>(bits_); }
  uint64_t u64() const { return bits_; }
  double f64() const { return std::bit_cast<double>(bits_); }
  /// The double nearest to a number of any `NumberKind`.
  double to_double() const {
    if (is_f64()) return f64();
    return number_kind() == NumberKind::Signed ? static_cast<double>(i64()) : static_cast<double>(u64());
  }
  /// The bytes of a string, or the text of a big number.
  std::string_view text() const { return string_.view(); }
  const String& string() const { return string_; }
  String& string() { return string_; }
  const Array& array() const { return array_; }
  Array& array() { return array_; }
  const ObjectMap& object() const { return object_; }
  ObjectMap& object() { return object_; }
  const Extension& extension() const { return static_cast<const Boxed<Extension>*>(payload_)->content; }
  const NdArray& ndarray() const;
  /// Takes a private copy first if the typed array is shared.
  NdArray& mutable_ndarray();

 private:
  friend class ReleaseList;

  // The kind, the number kind and the element type, a byte each. As one word they are written and read at once.
  static constexpr uint64_t tag_of(ValueKind kind) { return static_cast<uint64_t>(kind); }
  static constexpr uint64_t tag_of(NumberKind kind, ElementType type) {
    return tag_of(ValueKind::Number) | static_cast<uint64_t>(kind) << 8 | static_cast<uint64_t>(type) << 16;
  }

  Value(uint64_t tag, uint64_t bits) : tag_(tag), bits_(bits) {}
  Value(ValueKind kind, Counted* payload) : tag_(tag_of(kind)), payload_(payload) {}

  bool has_payload() const { return kind() >= ValueKind::String && payload_; }

  uint64_t tag_;
  union {
    uint64_t bits_;
    Counted* payload_;  ///< also the only member of each of the classes below
    String string_;
    Array array_;
    ObjectMap object_;
  };
};

static_assert(sizeof(Value) == 16);

struct Entry {
  String key;
  Value value;
};

inline Value string_from_str(std::string_view text) { return String(text); }
Value bignum_from_str(std::string_view text);
Value extension_new(int64_t type, ByteBuffer data);
inline Value array_from_vec(std::vector<Value> values) { return Array::moved_from(values); }

/// Sets a member of an object, or of a null, which becomes an object. Any other target stays as it is.
void value_object_insert(Value& target, std::string_view key, Value value);

inline std::span<Value> Array::mutable_items() { return unique_items(); }

inline void Array::push_back(Value value) {
  add_items(1, [&](Value* slot) { new (slot) Value(std::move(value)); });
}

inline Value& ObjectMap::mutable_value(size_t position) { return unique_items()[position].value; }

inline const Value* ObjectMap::get(std::string_view key) const {
  const std::optional<size_t> position = object_find(*this, key);
  return position ? &(*this)[*position].value : nullptr;
}

}  // namespace zop
