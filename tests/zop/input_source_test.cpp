// A descriptor's source against the file that it reads: where its reads stand, and the size that it tells.
#include "zop/input_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

#include "support/real_input.h"

namespace zop {
namespace {

void append(const std::string& path, std::string_view text) {
  const IoResult<File> file = File::open(path, O_WRONLY | O_CREAT | O_APPEND);
  ASSERT_TRUE(file);
  ASSERT_TRUE(write_all(file->descriptor(), as_bytes(text)));
}

// Standard input may stand anywhere in its file, as it does after the caller has read a line of it; and a file may grow
// while it is read, which the size after a read tells.
TEST(DescriptorSource, TellsWhereStandardInputStandsAndHowLargeItsFileIsOnceRead) {
  TempFolder folder;
  const std::string path = folder.file("file");
  append(path, "header\n[1,2]");
  const IoResult<File> file = File::open(path, O_RDONLY);
  ASSERT_TRUE(file);
  lseek(file->descriptor(), 7, SEEK_SET);
  const std::unique_ptr<InputSource> source = descriptor_source(std::nullopt, file->descriptor());
  size_t size = 0;
  ASSERT_TRUE(source->is_regular(&size));
  EXPECT_EQ(size, 12);
  EXPECT_EQ(source->position(), 7);

  uint8_t out[3];
  ASSERT_EQ(source->read(out).value_or(0), 3);
  EXPECT_EQ(source->position(), 10);
  append(path, ",3]");
  ASSERT_TRUE(source->is_regular(&size));
  EXPECT_EQ(size, 15);
}

}  // namespace
}  // namespace zop
