#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/pages.h"

namespace zop {
namespace {

/// A file of `size` bytes that count upwards, removed with its owner.
class CountingFile {
 public:
  explicit CountingFile(size_t size) : path_(testing::TempDir() + "zop-files-XXXXXX") {
    const File file(mkstemp(path_.data()));
    ByteBuffer bytes;
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
    EXPECT_TRUE(write_all(file.descriptor(), bytes));
  }
  ~CountingFile() { unlink(path_.c_str()); }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool counts_upwards(Bytes bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != static_cast<uint8_t>(i * 7)) return false;
  }
  return true;
}

TEST(ReadFile, GivesEveryByteOfSmallAndLargeFiles) {
  for (const size_t size : {size_t{0}, size_t{1000}, LARGE_BUFFER_BYTES, LARGE_BUFFER_BYTES + PAGE_BYTES + 3}) {
    const CountingFile file(size);
    const ByteBuffer bytes = read_file(file.path()).value();
    EXPECT_EQ(bytes.size(), size);
    EXPECT_TRUE(counts_upwards(bytes)) << size;
  }
  EXPECT_EQ(read_file(testing::TempDir() + "zop-no-such-file").error().code, ENOENT);
}

TEST(ByteBuffer, AFileMappingIsAPrivateCopyThatGrows) {
  const size_t size = LARGE_BUFFER_BYTES + 5;
  const CountingFile file(size);
  const File open = File::open(file.path(), O_RDONLY).value();
  ByteBuffer bytes = ByteBuffer::try_map_file(open.descriptor(), size).value();
  // Loading pages that are already there, or a range that starts and ends inside pages, changes nothing.
  load_pages(bytes.bytes().subspan(PAGE_BYTES - 1, 2 * MIN_LOADED_BYTES + 3));
  load_pages(bytes.bytes());
  bytes[0] = 0xFF;
  bytes.append(std::string_view("after the end"));
  for (int i = 0; i < 3; ++i) bytes.append(size, 0xAB);

  EXPECT_EQ(std::exchange(bytes[0], 0), 0xFF);
  EXPECT_TRUE(counts_upwards(bytes.bytes().first(size)));
  EXPECT_EQ(bytes.text().substr(size, 13), "after the end");
  EXPECT_EQ(bytes.bytes().back(), 0xAB);
  EXPECT_TRUE(counts_upwards(read_file(file.path()).value()));
}

// Pages beyond the new end read as zeros rather than ending the program; within the last page the kernel gives zeros
// itself. Either way the mapping tells of the cut.
TEST(MappedFile, TellsOfACutInsteadOfEndingTheProgram) {
  for (const size_t cut : {size_t{0}, PAGE_BYTES, 3 * PAGE_BYTES + 1}) {
    const CountingFile file(LARGE_BUFFER_BYTES * 2);
    const File open = File::open(file.path(), O_RDONLY).value();
    const MappedFile mapped = MappedFile::map(open.descriptor()).value();
    EXPECT_FALSE(mapped.was_cut());
    ASSERT_EQ(truncate(file.path().c_str(), static_cast<off_t>(cut)), 0);
    const Bytes bytes = mapped.bytes();
    EXPECT_TRUE(counts_upwards(bytes.first(cut)));
    EXPECT_EQ(bytes[cut + 1], 0);
    EXPECT_EQ(bytes.back(), 0);
    EXPECT_TRUE(mapped.was_cut()) << cut;
  }
}

TEST(ByteBuffer, ASmallFileMappingMovesToTheHeapToGrow) {
  const CountingFile file(100);
  const File open = File::open(file.path(), O_RDONLY).value();
  ByteBuffer bytes = ByteBuffer::try_map_file(open.descriptor(), 100).value();
  bytes.push_back(1);
  EXPECT_EQ(bytes.size(), 101);
  EXPECT_TRUE(counts_upwards(bytes.bytes().first(100)));
  EXPECT_FALSE(ByteBuffer::try_map_file(open.descriptor(), 0));
}

}  // namespace
}  // namespace zop
