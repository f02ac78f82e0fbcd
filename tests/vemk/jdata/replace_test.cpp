/*
 * Builds files in memory that consist of a table, a JSON document and further roots, and checks
 * how references in the document are replaced by the records in those roots. A reference "$k"
 * counts the roots after the document from 1, and the root it names must also state the path of
 * the reference. Most cases go through the reader and compare its result, or its error, as text.
 * The last test calls the replacement walk directly with a callback in place of a file.
 */
#include "vemk/jdata/replace.h"

#include <gtest/gtest.h>

#include "support/json.h"

namespace zop {
namespace {

// The path is put between quotes without escaping, so it must not contain a double quote or a
// backslash. The record is inserted as raw JSON, so a text record has to bring its own quotes.
std::string root(std::string_view path, std::string_view record) {
  return R"({"_DataInfo_":{"_DataReplaces_":")" + std::string(path) + R"("},"_DataRecord_":)" + std::string(record) +
         "}";
}

enum class Table : bool { Inline, Embedded };

/// A JSON-Mmap file: a table that records only the document, the document, and what follows it. An embedded table is
/// a member of a first object of its own.
std::string file_with_table(std::string_view document, std::string_view after, Table table = Table::Inline) {
  // The record states the document's length in bytes, so it has to be built from the same document
  // that is appended below.
  const std::string record = R"(["$",[2,)" + std::to_string(document.size()) + ",1,1]]";
  const std::string head =
      table == Table::Inline ? R"([["MmapVersion","0.5"],)" + record + "]" : R"({"index":[)" + record + "]}";
  // The document starts one newline after the table. The record is written for this layout, so
  // another separator would move the document away from where the table puts it.
  return head + "\n" + std::string(document) + "\n" + std::string(after);
}

// Without paths the whole document is read. With paths the result is an object whose keys are the
// paths as the caller spelled them, so "$.b" stays "$.b".
std::string read(std::string_view file, std::vector<std::string> paths = {}) {
  const ReadOptions options{
      .paths = std::move(paths), .use_mmap = true, .format = DataFormat::Json, .decode_jdata = true};
  return to_json(read_value(as_bytes(file), options));
}

std::string read_with_table(std::string_view document, std::string_view after) {
  return read(file_with_table(document, after));
}

// Both the number and the path must agree: "$1" at $.a fails if the first root replaces $.b. The
// order of the roots is free, and a record is decoded too, so an annotated array arrives as [3,4].
// A record that is itself a reference is not followed, and an object with a second member is no
// reference at all.
TEST(DataReplace, ResolvesReferencesAgainstTheRootsAfterTheDocument) {
  // The roots are put together at run time, so their text is owned by the case; a view of it would
  // dangle. The other two columns view literals.
  const struct {
    std::string_view document;
    std::string after;
    std::string_view expected;
  } cases[] = {
      {R"({"a":{"_DataReplace_":"$1"}})", root("$.a", "[1,2]"), R"({"a":[1,2]})"},
      {R"({"a":{"_DataReplace_":"$2"},"b":{"_DataReplace_":"$1"}})",
       root("$.b", "1") + "\n  " + root("$.a", R"({"_ArraySize_":[2],"_ArrayData_":[3,4]})"), R"({"a":[3,4],"b":1})"},
      {R"({"a":{"_DataReplace_":"$1"}})", root("$.b", "[1,2]"),
       "jdata: the _DataReplace_ at $.a names no record replacing it"},
      {R"({"a":[0,1,{"_DataReplace_":"$1"}]})", root("$.a[2]", "true"), R"({"a":[0,1,true]})"},
      {R"({"x":{"a.b":{"_DataReplace_":"$1"}}})", root("$.x['a.b']", "7"), R"({"x":{"a.b":7}})"},
      {R"({"a":{"_DataReplace_":"$0"}})", root("$.a", "1"),
       "jdata: the _DataReplace_ at $.a names no record replacing it"},
      {R"({"a":{"_DataReplace_":"$100000000000000000000000"}})", root("$.a", "1"),
       "jdata: the _DataReplace_ at $.a names no record replacing it"},
      {R"({"a":{"_DataReplace_":"$1a"}})", root("$.a", "1"),
       R"(jdata: _DataReplace_ must hold "$k" (the k-th root after the document))"},
      {R"({"a":{"_DataReplace_":"$"}})", root("$.a", "1"),
       R"(jdata: _DataReplace_ must hold "$k" (the k-th root after the document))"},
      {R"({"a":{"_DataReplace_":5}})", root("$.a", "1"), "the value is not a string (it is number)"},
      {R"({"a":{"_DataReplace_":"$1","x":1},"b":{"x_DataReplace_":"$1"}})", root("$.a", "1"),
       R"({"a":{"_DataReplace_":"$1","x":1},"b":{"x_DataReplace_":"$1"}})"},
      {R"({"a":{"_DataReplace_":"$1"}})", root("$.a", R"({"_DataReplace_":"$2"})") + root("$.a", "2"),
       "jdata: the _DataReplace_ at $.a names no record replacing it"},
      {R"([{"_DataReplace_":"$1"}])", root("$[0]", "1"), R"([{"_DataReplace_":"$1"}])"},
      // A root that does not parse hides those after it.
      {R"({"a":{"_DataReplace_":"$2"}})", "{oops} " + root("$.a", "1"),
       "jdata: the _DataReplace_ at $.a names no record replacing it"},
  };
  for (const auto& [document, after, expected] : cases) {
    EXPECT_EQ(read_with_table(document, after), expected) << document << " " << after;
  }
}

// The same reference is an error as a direct member of the document but stays as it is inside an
// array.
TEST(DataReplace, WithoutRootsOnlyTopLevelReferencesFail) {
  EXPECT_EQ(read_with_table(R"({"a":{"_DataReplace_":"$1"}})", ""),
            "jdata: the _DataReplace_ at $.a names no record replacing it");
  EXPECT_EQ(read_with_table(R"({"a":[{"_DataReplace_":"$1"}]})", ""), R"({"a":[{"_DataReplace_":"$1"}]})");
}

TEST(DataReplace, ResolvesAWholeDocumentOnlyBehindAnInlineTable) {
  // One reference is a direct member and the other sits in an array, so both depths are tried
  // behind each kind of table.
  constexpr std::string_view DOCUMENT = R"({"a":{"_DataReplace_":"$1"},"b":[{"_DataReplace_":"$2"}]})";
  const std::string after = root("$.a", "[1,2]") + root("$.b[0]", "3");
  const std::string inline_file = file_with_table(DOCUMENT, after);
  const std::string embedded_file = file_with_table(DOCUMENT, after, Table::Embedded);
  EXPECT_EQ(read(inline_file), R"({"a":[1,2],"b":[3]})");
  // Behind an embedded table a read of the whole document returns the references as they were
  // written, and the roots after it have no effect.
  EXPECT_EQ(read(embedded_file), DOCUMENT);
  // A path is resolved behind either table, whether its range is read or, where the table does not fit the file, the
  // whole document.
  for (const std::string& file : {inline_file, embedded_file}) {
    EXPECT_EQ(read(file, {"a", "$.b"}), R"({"a":[1,2],"$.b":[3]})") << file;
    std::string resized = file;
    // Claims a file size of one byte, which no longer fits the file. The table comes before the
    // document, so the first match is its record for "$" and the new entry lands in front of it,
    // in either kind of table.
    resized.insert(resized.find(R"(["$")"), R"(["ReferenceFileBytes",1],)");
    EXPECT_EQ(read(resized, {"a", "$.b"}), R"({"a":[1,2],"$.b":[3]})") << resized;
  }
}

TEST(DataReplace, WalksAnyValueItIsGiven) {
  // The reference is two arrays deep and no document or table is involved, so the walk itself sets
  // no limit on where a reference may be.
  Value value = from_json(R"({"deep":[[{"_DataReplace_":"$3"}]]})");
  std::vector<std::string> asked;
  ASSERT_TRUE(apply_replacements_root(value, "$.x", [&](uint64_t k, std::string_view path) -> std::optional<Value> {
    // Notes each question, so that the check below covers the number, the full path and the fact
    // that it was asked once.
    asked.push_back(std::to_string(k) + " " + std::string(path));
    return Value::from_i64(9);
  }));
  EXPECT_EQ(to_json(value), R"({"deep":[[9]]})");
  // The walk extends the path it was started with: "$.x" gains the member and both indices.
  EXPECT_EQ(asked, std::vector<std::string>{"3 $.x.deep[0][0]"});
}

}  // namespace
}  // namespace zop
