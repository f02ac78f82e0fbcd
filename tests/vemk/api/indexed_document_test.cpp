/*
 * Checks that a document behind a JSON-Mmap table, which lists where the value of each path lies,
 * reads the same as the plain document. with_table writes such files and read reads them with the
 * table in use. Broken documents show when only the listed range is parsed, and wrong tables show
 * that the answer stays right.
 */
#include "support/json.h"
#include "vemk/api/read.h"
#include "vemk/api/write.h"

namespace zop {
namespace {

constexpr std::string_view DOCUMENT = R"({"a":{"b":[1,"x"]},"ab":null,"it's\"":[],"z":"last"})";
const std::vector<std::string> PATHS = {"$", "$.a", "$.a.b[1]", "ab", "it's\"", "$.z", "$.a.b[2]", "$.none"};

std::string with_table(const WriteOptions& options) {
  WriteOptions indexed = options;
  indexed.mmap_table = true;
  const Result<ByteBuffer> file = write_value(from_json(DOCUMENT), indexed);
  // A failure comes back as its message, which the last test compares.
  return file ? std::string(file->text()) : file.error().text();
}

std::vector<std::string> indexed_files() {
  return {with_table({.format = DataFormat::Json}),
          with_table({.json_options = {.indent = "  "}, .format = DataFormat::Json}), with_table({}),
          with_table({.bjdata_options = {.alignment = 64}})};
}

std::string read(std::string_view file, std::vector<std::string> paths = {}) {
  return to_json(read_value(as_bytes(file), {.paths = std::move(paths), .use_mmap = true}));
}

void expect_the_document(std::string_view file) {
  EXPECT_EQ(read(file), DOCUMENT);
  EXPECT_EQ(read(file, PATHS), read(DOCUMENT, PATHS));
  for (const std::string& path : PATHS) EXPECT_EQ(read(file, {path}), read(DOCUMENT, {path})) << path;
}

TEST(IndexedDocument, GivesWhatThePlainDocumentGives) {
  EXPECT_EQ(read(DOCUMENT, {"$.a.b[1]", "ab", "$.none"}), R"({"$.a.b[1]":"x","ab":null})");
  for (const std::string& file : indexed_files()) expect_the_document(file);
}

TEST(IndexedDocument, ParsesOnlyTheRangeUnlessTheSizeHasChanged) {
  for (std::string file : indexed_files()) {
    // This breaks the value of $.z: its opening quote in JSON, its length byte in BJData. Other
    // paths still read, so $.z was not parsed. One byte more at the end makes the table stale, and
    // parsing the whole document then fails.
    file[file.find("last") - 1] = '\x7F';
    EXPECT_EQ(read(file, {"$.a.b[0]", "ab"}), R"({"$.a.b[0]":1,"ab":null})");
    EXPECT_FALSE(read_value(as_bytes(file + " "), {.paths = {"ab"}, .use_mmap = true}));
  }
}

TEST(IndexedDocument, DistrustsALocatorThatDoesNotFit) {
  // Positions count from 1 right after the table. The line break is 1 and the document starts at
  // 2, so the value of $.a is at [7,13]. [13,1] is a complete value, the 1 inside $.a.b, but not
  // the one named.
  for (const std::string locator : {"[0,1]", "[7,0]", "[7,12]", "[7,14]", "[13,1]", "[900,1]", "[1e30,1]",
                                    "[7,18446744073709551615]", "[18446744073709551615,9]", "[7,13,1e30]"}) {
    for (const std::string root : {"", R"(["$",[2,52]],)", R"(["$",[2,18446744073709551615]],)"}) {
      SCOPED_TRACE(root + locator);
      expect_the_document("[" + root + R"(["$.a",)" + locator + "]]\n" + std::string(DOCUMENT));
    }
  }
  // [9,1] points at the F of "b", while "a" has its T at 5.
  EXPECT_EQ(read("[[SU\x03$.a[U\x09U\x01]]]{U\x01\x61TU\x01\x62\x46}", {"a"}), R"({"a":true})");
}

TEST(IndexedDocument, MayBeInAnotherFormatThanItsTable) {
  // The document ends in ? instead of a closing brace, so only reading the range at 5 can succeed.
  EXPECT_EQ(read("{\"index\":[[\"$.a\",[5,1]]]}{U\x01\x61T?", {"a"}), R"({"a":true})");
}

TEST(IndexedDocument, IsWrittenOnlyAsJsonOrBjdata) {
  EXPECT_EQ(with_table({.format = DataFormat::Ubjson}), "JSON-Mmap tables are written for JSON and BJData");
}

}  // namespace
}  // namespace zop
