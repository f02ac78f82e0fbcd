#pragma once

#include "vemk/bjdata/output.h"

namespace zop::bjdata {

/// Writes `array` as a structure of arrays if it is a rectangular nest of uniform records whose fields all have a
/// form there. Otherwise writes nothing and gives false.
bool try_write_soa(Output& out, const Array& array);

}  // namespace zop::bjdata
