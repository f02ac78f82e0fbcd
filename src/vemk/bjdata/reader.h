// BJData and UBJSON. A value is a one-byte marker and its payload:
//     Z T F                        null, true, false
//     i U I u l m L M h d D B C    a number or a character of fixed width
//     S length bytes               a string; with H, the text of a big number
//     E type length bytes          an extension value
//     [ values ]                   also [#count values, and [$type#count payloads or [$type#[dims] payloads
//     { keys and values }          also {#count and {$type#count; a key is a length and bytes
//     N                            nothing; it pads
// A length or a count is an integer with its marker. BJData is little-endian and UBJSON big-endian.
#pragma once

#include <vector>

#include "vemk-mmap/byte_store.h"
#include "vemk/error.h"
#include "vemk/value/value.h"

namespace zop {

struct BjdataReadOptions {
  uint64_t max_depth = 1024;
  /// The store that the input lies in, if there is one.
  ByteStore shared_input = nullptr;
  bool ubjson = false;
  /// Reads a structure of arrays as an object of columns, not as an array of records.
  bool soa_columns = false;
  /// Puts the member "\x01SoA", which describes the container, before those columns.
  bool soa_info = false;
  /// Typed arrays become views of `shared_input` where their byte order allows it.
  bool borrow_payloads = false;
  /// Smaller payloads are copied all the same.
  size_t min_borrowed_bytes = 0;
};

/// A value, and the number of bytes at the start of an input that it was read from.
struct LeadingValue {
  Value value;
  size_t used;
};

/// Reads the first value and the no-ops before it. `copied_arrays`, if given, receives the typed arrays that hold
/// copies of their bytes, which their values own, and those that view `shared_input`, whose bytes the caller does not
/// read again.
Result<LeadingValue> bjdata_read_one(Bytes data, const BjdataReadOptions& options = {},
                                     std::vector<NdArray*>* copied_arrays = nullptr);

/// Reads the only value, or an array of all the values if there are several.
Result<Value> bjdata_read_all(Bytes data, const BjdataReadOptions& options = {});

}  // namespace zop
