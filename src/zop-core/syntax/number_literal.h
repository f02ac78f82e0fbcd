#pragma once

#include <string_view>

#include "vemk/value/value.h"

namespace zop {

/// The value of a decimal number, which may have a sign: a double where that loses nothing of what was written, else
/// a 64-bit integer or a big number.
Value parse_number_literal(std::string_view text);

}  // namespace zop
