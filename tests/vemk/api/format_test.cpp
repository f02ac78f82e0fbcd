#include "vemk/api/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zop {
namespace {

using enum DataFormat;

TEST(DataFormat, IsFoundByNameOrExtension) {
  EXPECT_EQ(format_from_name("YAML"), Yaml);
  EXPECT_EQ(format_from_name("Jdata"), Json);
  EXPECT_EQ(format_from_name("auto"), Auto);
  for (const char* name : {"", "jsn", "json jdt"}) EXPECT_EQ(format_from_name(name), std::nullopt) << name;
  for (const auto& [path, format] : {std::pair("dir.json/file", Auto),
                                     {"a.json\\file", Auto},
                                     {"file.", Auto},
                                     {"json", Auto},
                                     {"a.json.gz", Auto},
                                     {".json", Json},
                                     {"x.jdb_json", Json},
                                     {"dir\\a.tar.JDB", Bjdata},
                                     {"a.ubj", Ubjson},
                                     {"a.mp", Msgpack}}) {
    EXPECT_EQ(format_from_extension(path), format) << path;
  }
}

TEST(DataFormat, IsSniffed) {
  const std::string mark = "\xEF\xBB\xBF";
  const std::pair<DataFormat, std::vector<std::string>> cases[] = {
      {Json,
       {"", " \n", mark, mark + "hello", mark + "\x92", "-5", "\"k\":1", "\"a: b\"", "\"k\\\": \"", "\"k\n\": 1"}},
      {Json,
       {"NaN", "Infinity,", "{", "{ a", "{}", "[]", "[[[\"", "[{\"", "[[ x", "[NaN]", std::string(65, '[') + "1"}},
      {Json, {"1 {\"a\": 2}", "null -1.5e3\t[{\"a\": 2}]", "true\"a: b\"", "1\na: b"}},
      {Yaml,
       {"---\n", "%YAML 1.2", "# note", "-", "- a", "key: value", mark + "a:\n", "\"k\" : 1", "{a: 1}", "[a, b]"}},
      {Yaml, {"[{a: 1}]", "1: {\"a\": 2}", "1 x {\"a\": 2}", "nulls [a]: 1"}},
      {Bjdata, {"\xC0", "key:value", "key:", "Infinityx", "{U\1", "[hello]", "[$U#", "[Nx", "[EU\1", "SU\3a: "}},
      {Bjdata, {std::string(66, '[') + "1", std::string(4096, 'a') + ": b"}},
      {Msgpack, {"\x80", "\x92", "\xBF", "\xDC", "\xDF"}},
  };
  for (const auto& [format, texts] : cases) {
    for (const std::string& text : texts) {
      EXPECT_EQ(sniff_format(std::vector<uint8_t>(text.begin(), text.end())), format) << text;
    }
  }
}

}  // namespace
}  // namespace zop
