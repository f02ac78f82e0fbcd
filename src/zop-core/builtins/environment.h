#pragma once

#include "vemk/value/value.h"

namespace zop {

/// The environment variables of the process, in their order, with invalid UTF-8 replaced.
Value environment_object();

}  // namespace zop
