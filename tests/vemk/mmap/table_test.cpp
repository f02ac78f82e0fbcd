/*
 * Checks finding, recognising and writing the table of paths and byte ranges that precedes a
 * document, in JSON and BJData. The find helper flattens each outcome into one string: the
 * records, whether the table was embedded, and the bytes left after it, or else the error. The
 * writer tests pin the layout, and the BJData one feeds the written file back through find.
 */
#include "vemk/mmap/table.h"

#include <fmt/format.h>

#include "support/json.h"
#include "vemk/mmap/table_writer.h"

namespace zop {
namespace {

using namespace std::literals;

/// The records and where the table ends, or the error and the root that was handed back.
std::string find(std::string_view file, MmapEncoding encoding = MmapEncoding::Json) {
  std::optional<Value> only_root;
  const Result<FoundTable> found = mmap_find_table(as_bytes(file), encoding, nullptr, only_root);
  // The root is handed back only when it is the sole one in the file and no table, so it need not
  // be read again; the text then follows the error.
  if (!found) return found.error().text() + (only_root ? ": " + to_json(*only_root) : "");
  std::string text;
  for (const auto& [path, offset, length, before, after] : found->table.records) {
    text += fmt::format("{}={},{},{},{} ", path, offset, length, before, after);
  }
  return text + fmt::format("{}{}", found->embedded ? "embedded, " : "", file.substr(found->end));
}

TEST(MmapTable, IsFoundInJson) {
  // Missing numbers count as 0 and those past the fourth are ignored; 2.9 is cut to 2 and 1e30
  // clamped to the largest uint64, but -1 spoils the table. Records whose path does not start with
  // $ are passed over. An embedded table is found two members deep, not three, and the end then
  // lies after the whole object that holds it.
  for (const auto& [file, expected] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {R"([["MmapVersion","0.5"],["$",[2,7]],["$.a",[]]] {})", "$=2,7,0,0 $.a=0,0,0,0  {}"},
           {"\xEF\xBB\xBF [ [ \"$\" , [ 18446744073709551615 , 1,2,3 ] ] ]7", "$=18446744073709551615,1,2,3 7"},
           {R"([["x",[]],["$.\u0061",[2.9,1e30,3,4,5,6],0]] 7)", "$.a=2,18446744073709551615,3,4  7"},
           {R"([["MmapVersion",1]]7)", "7"},
           {R"({"v":[["MmapVersion",1]],"head":{"idx":[["$",[1,10]]]}} 7)", "$=1,10,0,0 embedded,  7"},
           {R"({"a":{"b":{"c":[["$",[1]]]}}} 7)", "mmap: no embedded table"},
           {R"([["$",[-1]]] 7)", "mmap: the first root is not a table"},
           {R"([["x",1]] )", R"(mmap: the first root is not a table: [["x",1]])"},
           {R"([["$",[1]]] )", "mmap: the table has no document after it"},
           {"[]", "mmap: no inline table"},
       }) {
    EXPECT_EQ(find(file), expected) << file;
  }
}

TEST(MmapTable, IsFoundInBjdata) {
  // N is a no-op, skipped before the table but not enough to count as a document after it.
  // I\x01\x01 is the little-endian 257, and a counted array such as [$U#U\x02 has no closing
  // bracket.
  for (const auto& [file, expected] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"N[[C$N[U\xFFI\x01\x01]]]NZ", "$=255,257,0,0 NZ"},
           {"[[SU\x03$.a[$U#U\x02\x01\x05]]Z", "$.a=1,5,0,0 Z"},
           {"[[C$[i\xFF]]]Z", "mmap: the first root is not a table"},
           {"[[C$[]]]NN", "mmap: the table has no document after it"},
       }) {
    EXPECT_EQ(find(file, MmapEncoding::Bjdata), expected) << file;
  }
  // The name claims 2^64 - 1 bytes; adding that to a position would wrap round, so it has to be
  // compared with what is left.
  EXPECT_FALSE(
      starts_with_mmap_table(as_bytes("[[SM\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFFMmapVersion"), MmapEncoding::Bjdata));
}

TEST(MmapTable, IsToldByItsFirstRecord) {
  for (const auto& [text, expected] : {std::pair{R"([["MmapVersion","0.5"],1])", true},
                                       {R"([["MmapVersion","0.5","x"]])", false},
                                       {R"([["$",[1,2]],["MmapVersion","0.5"]])", false},
                                       {R"([["x",1]])", false},
                                       {"[]", false}}) {
    // The check on a value and the one on raw bytes must agree: only a first record of exactly
    // MmapVersion and one value counts.
    EXPECT_EQ(is_mmap_table(from_json(text)), expected) << text;
    EXPECT_EQ(starts_with_mmap_table(as_bytes(text), MmapEncoding::Json), expected) << text;
  }
}

TEST(MmapTable, IsWrittenInFixedWidths) {
  // Numbers are padded to 20 characters, the width of the largest uint64, so the table's size does
  // not depend on them and it can state the whole file's 172 bytes. Offsets count from the table's
  // end: the line break is byte 1, so the root moves from 1 to 2.
  EXPECT_EQ(mmap_write_json({ByteBuffer(as_bytes(R"({"a":1})")), {{"$", 1, 7}}}).text(),
            "[\n"
            "[\"MmapVersion\",\"0.5\"],\n"
            "[\"ReferenceFileBytes\",172                 ],\n"
            "[\"$\",[2                   ,7                   ,0                   ,0                   ]]\n"
            "]\n"
            "{\"a\":1}\n");
}

TEST(MmapTable, IsPaddedWithTheRootFirst) {
  // The root is given last but must be written first. The table is filled up with N to 256 bytes,
  // and the 3 bytes of [Z] make 259.
  const ByteBuffer file = mmap_write_bjdata({ByteBuffer(as_bytes("[Z]")), {{"$[0]", 2, 1}, {"$", 1, 3}}}, 256);
  ASSERT_EQ(file.size(), 259);
  // Offsets count from the table's closing bracket, so the padding is added to them.
  const size_t padding = 256 - (file.text().rfind("]]]") + 3);
  EXPECT_EQ(find(file.text(), MmapEncoding::Bjdata),
            fmt::format("$={},3,0,0 $[0]={},1,0,0 {}[Z]", padding + 1, padding + 2, std::string(padding, 'N')));
  // L marks an int64, and the little-endian bytes 03 01 are 259, the size of the whole file.
  EXPECT_TRUE(file.text().contains("ReferenceFileBytesL\x03\x01\0\0\0\0\0\0]"sv));
}

}  // namespace
}  // namespace zop
