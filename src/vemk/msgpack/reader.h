#pragma once

#include "vemk/bjdata/reader.h"

namespace zop {

// Of the options, MessagePack knows only `max_depth`.

/// Reads the first value.
Result<LeadingValue> msgpack_read_one(Bytes data, const BjdataReadOptions& options = {});

/// Reads the only value, or an array of all the values if there are several.
Result<Value> msgpack_read_all(Bytes data, const BjdataReadOptions& options = {});

}  // namespace zop
