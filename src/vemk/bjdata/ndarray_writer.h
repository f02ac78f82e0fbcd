#pragma once

#include "vemk/bjdata/output.h"

namespace zop::bjdata {

Result<void> write_ndarray(Output& out, const NdArray& array);

/// How many bytes `write_ndarray` puts before the elements, or 0 if they are not written as they are stored.
size_t first_payload_offset(const NdArray& array, const BjdataWriteOptions& options);

}  // namespace zop::bjdata
