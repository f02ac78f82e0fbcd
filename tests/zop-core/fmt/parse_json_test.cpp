/*
 * Parsing JSON text drops Unicode space around a NaN, refuses it before an array, and gathers
 * several values into one array.
 */
#include "zop-core/fmt/parse_json.h"

#include <gtest/gtest.h>

#include "support/json.h"

namespace zop {
namespace {

TEST(ParseJsonText, TrimsUnicodeSpaceOnlyAroundNan) {
  EXPECT_EQ(to_json(parse_json_text("\u00A0-nan\u3000").value()), "NaN");
  EXPECT_EQ(parse_json_text("\u00A0[1]").error(), "json: a value was expected at byte 1");
  EXPECT_EQ(to_json(parse_json_text("1.0 2").value()), "[1.0,2]");
}

}  // namespace
}  // namespace zop
