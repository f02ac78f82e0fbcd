// The walks of an encode. With two or more arrays to annotate and two or more workers, a first pass lists the arrays,
// workers annotate them, and a second pass puts each annotation in its array's place; otherwise one pass does it all.
// Both give the same tree: the passes visit the same members in the same order, and only the annotating moves.

#include <atomic>
#include <optional>
#include <vector>

#include "platform/stack.h"
#include "vemk-codecs/base64.h"
#include "vemk-codecs/parallel.h"
#include "vemk/jdata/encode.h"
#include "vemk/jdata/member.h"

namespace zop {
namespace {

/// A key without the escape prefixes "x0x5F" and "x" that the decoder also accepts in front of a keyword.
std::string_view unescaped_key(std::string_view key) {
  if (key.starts_with("x0x5F_")) return key.substr(5);
  if (key.starts_with("x_")) return key.substr(1);
  return key;
}

/// Raw bytes, which stay as they are, but for text output become base64.
bool is_byte_stream_member(std::string_view key, const Value& value) {
  if (!value.is_ndarray() || unescaped_key(key) != "_ByteStream_") return false;
  const NdArray& array = value.ndarray();
  return !array.complex && element_width(array.element_type) == 1 && array.element_type != ElementType::Char;
}

/// The members of an annotation keep their form, but for complex arrays, which have none in any output.
bool keeps_annotation_member(std::string_view key, const Value& value) {
  return unescaped_key(key).starts_with("_Array") && !(value.is_ndarray() && value.ndarray().complex);
}

enum class MemberRole { Walked, ByteStream, Kept };

MemberRole member_role(bool in_annotation, const Entry& member) {
  // Most members are neither, and this test spares them the looks at their keys.
  if (!in_annotation && !member.value.is_ndarray()) return MemberRole::Walked;
  if (is_byte_stream_member(member.key, member.value)) return MemberRole::ByteStream;
  if (in_annotation && keeps_annotation_member(member.key, member.value)) return MemberRole::Kept;
  return MemberRole::Walked;
}

/// Calls `visit` with each member's role; an object that is an annotation is recognised once.
template <class Visit>
auto for_each_member(const Value& object, Visit visit) {
  // An object that already is an annotation: a decoded sparse array, or anything read without decoding.
  const bool in_annotation = has_array_annotation(object);
  const ObjectMap& members = object.object();
  for (size_t i = 0; i < members.size(); ++i) {
    if (auto stop = visit(i, members[i], member_role(in_annotation, members[i]))) return stop;
  }
  return decltype(visit(0, members[0], MemberRole::Walked)){};
}

bool tree_needs_jdata_encoding(const JdataEncodeOptions& options, const Value& value);

/// Whether a value holds anything that an encode might change; it saves a call for each scalar of a tree.
bool may_need_encoding(const Value& value) { return value.is_array() || value.is_object() || value.is_ndarray(); }

bool array_needs_encoding(const JdataEncodeOptions& options, const Value& value) {
  const Array& items = value.array();
  if (options.enum_strings && items.size() >= options.enum_min_items && !items.empty()) {
    for (const Value& item : items) {
      if (item.is_null()) continue;
      if (item.is_string()) return true;
      break;
    }
  }
  for (const Value& item : items) {
    if (may_need_encoding(item) && tree_needs_jdata_encoding(options, item)) return true;
  }
  return false;
}

bool tree_needs_jdata_encoding(const JdataEncodeOptions& options, const Value& value) {
  switch (value.kind()) {
    case ValueKind::NdArray: return node_needs_jdata_encoding(options, value.ndarray());
    case ValueKind::Array: return with_stack([&] { return array_needs_encoding(options, value); });
    case ValueKind::Object:
      return with_stack([&] {
        return for_each_member(value, [&](size_t, const Entry& member, MemberRole role) {
          return role != MemberRole::Kept && may_need_encoding(member.value) &&
                 tree_needs_jdata_encoding(options, member.value);
        });
      });
    default: return false;
  }
}

void collect_encode_nodes(const JdataEncodeOptions& options, const Value& value, std::vector<const Value*>& nodes) {
  switch (value.kind()) {
    case ValueKind::NdArray:
      if (node_needs_jdata_encoding(options, value.ndarray())) nodes.push_back(&value);
      return;
    case ValueKind::Array:
      return with_stack([&] {
        for (const Value& item : value.array()) collect_encode_nodes(options, item, nodes);
      });
    case ValueKind::Object:
      return with_stack([&] {
        for_each_member(value, [&](size_t, const Entry& member, MemberRole role) {
          if (role == MemberRole::Walked) collect_encode_nodes(options, member.value, nodes);
          return false;
        });
      });
    default: return;
  }
}

/// Builds the result tree; `Encode` gives the annotation of each selected array, in walk order. None stands for a
/// subtree that stays as it was.
template <class Encode>
class EncodeWalk {
 public:
  EncodeWalk(const JdataEncodeOptions& options, Encode encode) : options_(options), encode_(std::move(encode)) {}

  Result<std::optional<Value>> walk(const Value& value) {
    switch (value.kind()) {
      case ValueKind::NdArray:
        if (!node_needs_jdata_encoding(options_, value.ndarray())) return std::nullopt;
        return TRY(encode_(value));
      case ValueKind::Array: return with_stack([&] { return walk_array(value); });
      case ValueKind::Object: return with_stack([&] { return walk_object(value); });
      default: return std::nullopt;
    }
  }

 private:
  Result<std::optional<Value>> walk_array(const Value& value) {
    if (std::optional<Value> enumerated = TRY(encode_enum(value, options_))) return enumerated;
    const Array& items = value.array();
    std::vector<Value> rebuilt;
    for (size_t i = 0; i < items.size(); ++i) {
      std::optional<Value> item = TRY(walk(items[i]));
      if (item && rebuilt.empty()) {
        rebuilt.reserve(items.size());
        rebuilt.insert(rebuilt.end(), items.begin(), items.begin() + i);
      }
      if (item) {
        rebuilt.push_back(std::move(*item));
      } else if (!rebuilt.empty()) {
        rebuilt.push_back(items[i]);
      }
    }
    if (rebuilt.empty()) return std::nullopt;
    return array_from_vec(std::move(rebuilt));
  }

  Result<std::optional<Value>> walk_object(const Value& value) {
    const ObjectMap& members = value.object();
    std::vector<Entry> rebuilt;
    std::optional<DataError> failure;
    for_each_member(value, [&](size_t i, const Entry& member, MemberRole role) {
      Result<std::optional<Value>> changed = changed_member(member.value, role);
      if (!changed) {
        failure = std::move(changed.error());
        return true;
      }
      if (*changed && rebuilt.empty()) {
        rebuilt.reserve(members.size());
        rebuilt.insert(rebuilt.end(), members.begin(), members.begin() + i);
      }
      if (*changed) {
        rebuilt.push_back({member.key, std::move(**changed)});
      } else if (!rebuilt.empty()) {
        rebuilt.push_back(member);
      }
      return false;
    });
    if (failure) return std::unexpected(std::move(*failure));
    if (rebuilt.empty()) return std::nullopt;
    return Value(ObjectMap::moved_from(rebuilt));
  }

  /// What a member becomes, if it changes.
  Result<std::optional<Value>> changed_member(const Value& value, MemberRole role) {
    if (role == MemberRole::Walked) return walk(value);
    if (role == MemberRole::ByteStream && options_.text_payload) return byte_stream_text(value);
    return std::nullopt;
  }

  static Result<std::optional<Value>> byte_stream_text(const Value& value) {
    return string_from_str(base64_encode(value.ndarray().bytes(), 1).text());
  }

  const JdataEncodeOptions& options_;
  Encode encode_;
};

Result<Value> finish(const Value& input, Result<std::optional<Value>> walked) {
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (*walked) return std::move(**walked);
  return input;
}

Result<Value> encode_in_parallel(const Value& value, const JdataEncodeOptions& options,
                                 std::span<const Value* const> nodes) {
  std::vector<Value> slots(nodes.size());
  std::vector<uint8_t> filled(nodes.size(), 0);
  std::atomic<bool> failed{false};
  run_on_threads(nodes.size(), std::min(worker_count(), nodes.size()), [&](size_t i) {
    if (failed.load(std::memory_order_relaxed)) return;
    Result<Value> annotation = encode_array_annotation(options, *nodes[i]);
    if (!annotation) return failed.store(true, std::memory_order_relaxed);
    slots[i] = std::move(*annotation);
    filled[i] = 1;
  });
  if (failed.load(std::memory_order_relaxed)) return jdata_failure("an array could not be encoded");
  size_t next = 0;
  EncodeWalk rebuild(options, [&](const Value&) -> Result<Value> {
    const size_t slot = next++;
    if (slot >= slots.size() || !filled[slot]) return jdata_failure("an array was not encoded");
    return std::move(slots[slot]);
  });
  return finish(value, rebuild.walk(value));
}

}  // namespace

Result<Value> jdata_encode_inline_walk(const Value& value, const JdataEncodeOptions& options) {
  EncodeWalk walk(options, [&](const Value& array) { return encode_array_annotation(options, array); });
  return finish(value, walk.walk(value));
}

Result<Value> jdata_encode_tree(const Value& value, const JdataEncodeOptions& options) {
  if (!tree_needs_jdata_encoding(options, value)) return value;
  std::vector<const Value*> nodes;
  collect_encode_nodes(options, value, nodes);
  if (nodes.size() < 2 || worker_count() < 2) return jdata_encode_inline_walk(value, options);
  return encode_in_parallel(value, options, nodes);
}

}  // namespace zop
