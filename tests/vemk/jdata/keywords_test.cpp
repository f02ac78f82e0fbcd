#include <gtest/gtest.h>

#include "vemk/jdata/jdata.h"

namespace zop {
namespace {

TEST(JdataKeywords, FindsTheSignsOfAnnotations) {
  const std::string forty(40, 'a');
  const std::pair<std::string, bool> cases[] = {
      {R"({"_ArrayType_":1})", true},
      {"x0x5F_ByteStream_", true},
      {"_NaN_", true},
      {"_Abc_", true},
      {"_Ab_", false},
      {"_abc_", false},
      {"_ArrayType", false},
      {"_A" + forty.substr(1) + "_", true},
      {"_A" + forty + "_", false},
      {"__Array_", true},
      {R"("\u005FArrayType\u005F")", true},
      {R"(\u005f)", true},
      {R"(\u005)", false},
      {R"(\U005F)", false},
      {"", false},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(may_hold_jdata(raw), expected) << raw;
}

TEST(JdataKeywords, LooksForEscapesOnlyInText) {
  // The bytes of a binary format's keys are the keys themselves: a backslash there escapes nothing.
  EXPECT_FALSE(may_hold_jdata(R"(\u005FArrayType_)", false));
  EXPECT_TRUE(may_hold_jdata("_ArrayType_", false));
}

}  // namespace
}  // namespace zop
