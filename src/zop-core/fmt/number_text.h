// The filter language's text for a number: the shortest digits that read back, with an exponent only below 0.0001 or
// in place of more than 15 zeros. NaN is "null", and an infinity is the largest double.
#pragma once

#include <cstddef>

#include "vemk/value/value.h"

namespace zop {

/// The longest text that the functions below write, with some to spare.
inline constexpr size_t NUMBER_TEXT_ROOM = 48;

/// Writes at `out` and gives the end of the text.
char* write_number(char* out, double number);

/// The same for a number of any `NumberKind`; integers keep all their digits.
char* write_number(char* out, const Value& number);

}  // namespace zop
