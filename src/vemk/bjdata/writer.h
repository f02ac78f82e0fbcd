#pragma once

#include <vector>

#include "vemk/error.h"
#include "vemk/mmap/path.h"
#include "vemk/value/value.h"

namespace zop {

/// Whether and in which order arrays of uniform records are written as a structure of arrays.
enum class SoaMode : uint8_t { Off, Columns, Rows };

struct BjdataWriteOptions {
  /// Unless 0, each indexed chunk is followed by room to grow: its size over this, and at least 64 bytes.
  uint64_t chunk_slack_divisor = 0;
  /// From 2 on, no-ops move the elements of typed arrays to offsets that are multiples of this.
  uint64_t alignment = 0;
  /// How many numbers of one type it takes for their array to be written typed; 0 for never.
  uint64_t typed_array_min_len = 2;
  /// The largest share of distinct strings for which a field of records gets a dictionary.
  double soa_dictionary_ratio = 0.5;
  SoaMode soa_mode = SoaMode::Columns;
  bool ubjson = false;
  bool keep_column_major = true;
  /// Writes an object of numbers of one type without their markers.
  bool typed_objects = false;
  /// Gives integers, and typed arrays of them, the smallest type that holds them. Nothing is aligned then.
  bool narrow_numbers = false;
};

Result<ByteBuffer> bjdata_write_one(const Value& value, const BjdataWriteOptions& options = {});

/// Also tells where the root lies, its members, and their large `_ArrayData_` and `_ArrayZipData_` members.
Result<RangedDocument> bjdata_write_with_ranges(const Value& value, const BjdataWriteOptions& options = {});

}  // namespace zop
