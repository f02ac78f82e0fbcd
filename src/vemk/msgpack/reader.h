#pragma once

#include <memory>
#include <span>

#include "vemk/bjdata/reader.h"
#include "vemk/value/ndarray.h"

namespace zop {

namespace msgpack {
class Reader;
}  // namespace msgpack

// Of the options, MessagePack knows only `max_depth`.

/// Reads the values of a stream one after another, and keeps what it learnt of their keys from one to the next.
class MsgpackReader {
 public:
  /// With `type_array_data`, a list of numbers and booleans that is the `_ArrayData_` of a map whose `_ArrayType_`
  /// came first becomes a one-dimensional typed array of that type, and one that is an `_ArrayZipData_` becomes a
  /// `uint8` array; each item is converted as a JData decode converts the items of such a list. Nothing else changes;
  /// `typed_lists` tells which arrays they are.
  explicit MsgpackReader(const BjdataReadOptions& options = {}, bool type_array_data = false);
  MsgpackReader(const MsgpackReader&) = delete;
  MsgpackReader& operator=(const MsgpackReader&) = delete;
  ~MsgpackReader();

  /// Reads the first value of `data`.
  Result<LeadingValue> read_one(Bytes data);

  /// The arrays that the last read made of lists, in the order of reading. Their values own them.
  std::span<NdArray* const> typed_lists() const;

 private:
  std::unique_ptr<msgpack::Reader> reader_;
};

/// Reads the first value.
Result<LeadingValue> msgpack_read_one(Bytes data, const BjdataReadOptions& options = {});

/// Reads the only value, or an array of all the values if there are several.
Result<Value> msgpack_read_all(Bytes data, const BjdataReadOptions& options = {});

}  // namespace zop
