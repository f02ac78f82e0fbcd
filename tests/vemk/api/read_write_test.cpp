#include <gtest/gtest.h>

#include "support/json.h"
#include "vemk/api/read.h"
#include "vemk/api/write.h"

namespace zop {
namespace {

using namespace std::string_view_literals;

TEST(DataApi, EachFormatGoesToItsOwnWriterAndReader) {
  const Value value = Array{Value::from_i64(258, ElementType::Int16)};
  for (const auto& [format, bytes] : {std::pair(DataFormat::Json, "[258]"sv),
                                      {DataFormat::Auto, "[I\2\1]"},
                                      {DataFormat::Ubjson, "[I\1\2]"},
                                      {DataFormat::Msgpack, "\x91\xCD\1\2"}}) {
    EXPECT_EQ(write_value(value, {.format = format})->text(), bytes);
    EXPECT_EQ(to_json(read_value(as_bytes(bytes), {.format = format})), "[258]");
    EXPECT_EQ(to_json(read_range(as_bytes(bytes), 0, 1, bytes.size(), {.format = format}).value()), "[258]");
  }
}

TEST(DataApi, SelectsPathsUnderTheirOwnSpelling) {
  const ReadOptions options{.paths = {"a.b", "$.c[1]", "$.missing", "a.b"}};
  EXPECT_EQ(to_json(read_value(as_bytes(R"({"a.b":1,"c":[2,3]})"), options)), R"({"a.b":1,"$.c[1]":3,"a.b":1})");
}

TEST(DataApi, AValueMustFillItsRange) {
  const auto range = [](size_t base, uint64_t offset, uint64_t length) {
    const ReadOptions options{.json_options = {.pack_arrays = true}, .format = DataFormat::Json};
    return read_range(as_bytes("xx[1] [2] 345"), base, offset, length, options);
  };
  EXPECT_TRUE(range(1, 2, 4).value().is_array());
  EXPECT_EQ(to_json(range(1, 10, 4).value()), "345");
  EXPECT_EQ(to_json(range(1, 10, UINT64_MAX).value()), "345");
  // A number that the range cuts short parses, but is not the one that was recorded.
  for (const auto& [base, offset, length] :
       {std::tuple(1, 2, 5), {1, 2, 2}, {1, 2, 0}, {3, 0, 3}, {1, 13, 1}, {99, 1, 1}, {1, 10, 2}, {1, 10, 1}}) {
    EXPECT_FALSE(range(base, offset, length)) << base << " " << offset << " " << length;
  }
}

}  // namespace
}  // namespace zop
