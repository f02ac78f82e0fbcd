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
    for (const bool load : {true, false}) {
      const ByteBuffer bytes = read_file(file.path(), {.load_pages = load}).value();
      EXPECT_EQ(bytes.size(), size);
      EXPECT_TRUE(counts_upwards(bytes)) << size << load;
    }
  }
  EXPECT_EQ(read_file(testing::TempDir() + "zop-no-such-file").error().code, ENOENT);
}

TEST(ReadFile, AMappedFileIsAPrivateCopyThatGrows) {
  const size_t size = LARGE_BUFFER_BYTES + 5;
  const CountingFile file(size);
  ByteBuffer bytes = read_file(file.path(), {.load_pages = false}).value();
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

TEST(ReadFile, PagesGivenBackAreReadFromTheFileAnew) {
  const CountingFile file(LARGE_BUFFER_BYTES);
  ByteBuffer bytes = read_file(file.path(), {.load_pages = false}).value();
  // A written byte shows which pages go back: those wholly within the range, not the two that it starts and ends in.
  for (const size_t page : {0, 1, 2, 3}) bytes[page * PAGE_BYTES + 7] = 0xFF;
  read_pages_ahead(bytes.bytes().subspan(PAGE_BYTES, PAGE_BYTES));
  unload_pages(bytes.bytes().subspan(PAGE_BYTES - 1, 2 * PAGE_BYTES + 9));
  EXPECT_EQ(bytes[7], 0xFF);
  EXPECT_EQ(bytes[PAGE_BYTES + 7], static_cast<uint8_t>((PAGE_BYTES + 7) * 7));
  EXPECT_EQ(bytes[2 * PAGE_BYTES + 7], static_cast<uint8_t>((2 * PAGE_BYTES + 7) * 7));
  EXPECT_EQ(bytes[3 * PAGE_BYTES + 7], 0xFF);
  unload_pages(bytes.bytes());
  EXPECT_TRUE(counts_upwards(bytes));
}

TEST(ReadFileDeathTest, AFileCutShortWhileMappedEndsTheProgramWithAMessage) {
  const CountingFile file(LARGE_BUFFER_BYTES * 2);
  const auto read_cut_file = [&] {
    const ByteBuffer bytes = read_file(file.path()).value();
    if (truncate(file.path().c_str(), 0) != 0) std::abort();
    volatile uint8_t last = bytes.bytes().back();
    (void)last;
  };
  EXPECT_EXIT(read_cut_file(), testing::ExitedWithCode(CUT_FILE_STATUS), "an input file was cut short");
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
