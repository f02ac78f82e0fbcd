#pragma once

#include "vemk/bjdata/input.h"

namespace zop::bjdata {

enum class SoaOrder { Rows, Columns };

/// Reads a structure of arrays from the { of its schema on.
Result<Value> soa_read_payload(Input& in, SoaOrder order);

}  // namespace zop::bjdata
