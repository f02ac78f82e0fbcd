/*
 * Checks the two texts of a DataError, one for display and one for debugging, for each way of
 * making an error that is used here.
 */
#include "vemk/error.h"

#include <gtest/gtest.h>

namespace zop {
namespace {

// A position is stored from zero and shown from one, so 41 reads as byte 42, and an error without
// a position shows none. The debug form keeps the stored 41.
TEST(DataError, ShowsPositionsCountedFromOne) {
  EXPECT_EQ(malformed("json: x", 0).error().text(), "json: x at byte 1");
  EXPECT_EQ(malformed("json: x", 41).error().text(), "json: x at byte 42");
  EXPECT_EQ(malformed("json: no data").error().text(), "json: no data");
  EXPECT_EQ(out_of_range("the array is too large").error().text(), "the array is too large");
  EXPECT_EQ(DataError(CodecError{"corrupt .xz data"}).text(), "corrupt .xz data");
}

TEST(DataError, DebugFormNamesTheKindAndEveryField) {
  EXPECT_EQ(malformed("json: \"x\"", 41).error().debug_text(), R"(Malformed {msg: "json: \"x\"", pos: 41})");
  EXPECT_EQ(malformed("json: no data").error().debug_text(), R"(Malformed {msg: "json: no data", pos: none})");
  EXPECT_EQ(type_error("the value is not a number (it is string)").error().debug_text(),
            R"x(Type("the value is not a number (it is string)"))x");
  EXPECT_EQ(testing::PrintToString(DataError(CodecError{"zstd: truncated"})), R"(BadData("zstd: truncated"))");
}

}  // namespace
}  // namespace zop
