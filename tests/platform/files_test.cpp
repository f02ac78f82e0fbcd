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

}  // namespace
}  // namespace zop
