/*
 * Reads a big number's text as a double, ignoring white space around it.
 */
#include "zop-core/val/scalar.h"

#include <limits>

#include "platform/decimal.h"
#include "platform/utf8.h"

namespace zop {

double bignum_as_f64(std::string_view text) {
  return parse_double(trim_white_space(text)).value_or(std::numeric_limits<double>::quiet_NaN());
}

}  // namespace zop
