// The decoders of one annotated object, and the walk that hands objects to them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "vemk/jdata/jdata.h"
#include "vemk/value/ndarray.h"

namespace zop {

/// The result of one node that a worker decoded ahead of the walk.
struct NodeSlot {
  enum class State : uint8_t { Empty, Declined, Decoded, Failed };

  std::mutex mutex;
  State state = State::Empty;
  std::optional<Value> value;
  std::optional<DataError> error;
};

/// Typed arrays of a tree that its owner gives up, whose bytes a decode may take as the data of an annotation instead
/// of copying them, and which of them it took.
class LentArrays {
 public:
  explicit LentArrays(std::span<NdArray* const> arrays);

  /// The bytes of `data`, if it is one of the arrays; it is left without them. Workers may call this at once.
  std::optional<NdStorage> take(const NdArray& data);
  /// Notes that `data`, if it is one of the arrays, was taken where its bytes are borrowed.
  void note_borrowed(const NdArray& data) { (void)find_untaken(data); }
  bool all_taken() const;

 private:
  /// Marks `data` taken, if it is one of the arrays.
  NdArray* find_untaken(const NdArray& data);

  std::vector<NdArray*> arrays_;  ///< sorted
  std::unique_ptr<std::atomic<bool>[]> taken_;
};

/// The context of one decode walk. Slots are there only while the walk collects what the workers decoded.
struct DecodeWalk {
  const JdataDecodeOptions& options;
  std::vector<NodeSlot>* slots = nullptr;
  size_t next = 0;
  LentArrays* lent = nullptr;
};

/// What a node decoder gives: a value, or none when the object is not what it decodes.
using Decoded = Result<std::optional<Value>>;

/// Whether `value` is an object that the array or byte-stream decoder may take.
bool is_annotated_node(const Value& value);

/// Decodes `value` and all under it. `changed` tells whether the result differs from `value`.
Result<Value> jdata_decode_walk_guarded(DecodeWalk& walk, const Value& value, bool& changed);
/// Decodes the member values of an object.
Result<Value> jdata_decode_members(DecodeWalk& walk, const Value& object, bool& changed);

/// Wraps a decoded array, in the order that `order` asks for.
Value apply_output_order(uint8_t order, NdArray array);

Decoded decode_annotated_array(DecodeWalk& walk, const Value& object);
Decoded decode_byte_stream(DecodeWalk& walk, const Value& object);

/// An enumerated array. When it declines after it has decoded the object's members, it leaves them in `members`.
Decoded decode_enum(DecodeWalk& walk, const Value& object, std::optional<Value>& members, bool& members_changed);

Result<Value> decode_sparse(ElementType type, const Dims& dims, bool complex, const Value* array_data,
                            const Value* zip_data, std::string_view codecs, const Dims& zip_dims, bool byte_swap);

/// What a payload decode needs to know of its array.
struct PayloadTarget {
  const Dims* array_dims;  ///< none for a char array
  const Dims& zip_dims;
  ElementType type;
  uint64_t element_width;
  uint64_t components;
  bool column_major;
  bool byte_swap;  ///< of what was decompressed, not of constants
  LentArrays* lent = nullptr;
};

/// Decodes `_ArrayZipData_` into `destination`, which holds exactly what the array needs.
Result<void> decode_zip_payload(const Value& object, const Value& zip_data, std::string_view codecs,
                                MutableBytes destination, const PayloadTarget& target);

Result<void> decode_chunk_list(const Value& object, const Value& zip_data, std::string_view codecs,
                               MutableBytes destination, const PayloadTarget& target, uint64_t shuffle);

Result<Value> decode_char_array(const Value& object, const Dims& dims, bool column_major, const Value* array_data,
                                const Value* zip_data, std::string_view codecs, const Dims& zip_dims);

}  // namespace zop
