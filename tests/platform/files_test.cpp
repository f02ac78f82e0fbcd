#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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

// A descriptor that another process left non-blocking is waited for as a blocking one would be: the writer meets a full
// pipe, and the reader then an empty one while the writer pauses, and no byte is lost. Neither side's flags change.
TEST(NonBlockingDescriptor, IsWaitedForAndKeepsItsFlags) {
  constexpr size_t SIZE = 1 * MIB + 1000;
  constexpr auto PAUSE = std::chrono::milliseconds(50);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  File reader(ends[0]);
  ByteBuffer bytes;
  for (size_t i = 0; i < SIZE; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  std::thread writer([&, writing = File(ends[1])] {
    EXPECT_TRUE(write_all(writing.descriptor(), Bytes(bytes).first(SIZE - 1000)));
    std::this_thread::sleep_for(PAUSE);
    EXPECT_TRUE(write_all(writing.descriptor(), Bytes(bytes).last(1000)));
    EXPECT_TRUE(fcntl(writing.descriptor(), F_GETFL) & O_NONBLOCK);
  });
  std::this_thread::sleep_for(PAUSE);
  const IoResult<ByteBuffer> read = read_to_end(reader.descriptor());
  writer.join();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), SIZE);
  EXPECT_TRUE(counts_upwards(*read));
  EXPECT_TRUE(fcntl(reader.descriptor(), F_GETFL) & O_NONBLOCK);
}

}  // namespace
}  // namespace zop
