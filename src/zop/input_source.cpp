#include "zop/input_source.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace zop {
namespace {

/// The room that a pipe is asked to give its writer; the kernel may give less.
constexpr size_t PIPE_BYTES = 1 * MIB;
/// A smaller file is read ahead whole by the system without being told that it will be read in order.
constexpr size_t SEQUENTIAL_ADVICE_BYTES = 128 * KIB;

/// The pages of a file from where the input begins in it.
class DescriptorPages final : public InputPages {
 public:
  DescriptorPages(MappedFile mapped, uint64_t start) : mapped_(std::move(mapped)), start_(start) {}

  Bytes bytes() const override { return mapped_.bytes().subspan(std::min<uint64_t>(start_, mapped_.bytes().size())); }
  bool was_cut() const override { return mapped_.was_cut(); }

 private:
  MappedFile mapped_;
  uint64_t start_;
};

class DescriptorSource final : public InputSource {
 public:
  DescriptorSource(std::optional<File> file, int descriptor) : file_(std::move(file)), descriptor_(descriptor) {
    size_t size = 0;
    if (is_regular_descriptor(descriptor_, &size)) {
      if (file_ && size > SEQUENTIAL_ADVICE_BYTES) posix_fadvise(descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
      opening_size_ = size;
      // Standard input may begin anywhere in its file.
      if (!file_) start_ = static_cast<uint64_t>(std::max<off_t>(0, lseek(descriptor_, 0, SEEK_CUR)));
    } else {
      // A writer that fills a pipe's few pages waits for the reader to empty them, and the reader then waits for the
      // writer to be woken: with room for more, each is busy while the other is.
      fcntl(descriptor_, F_SETPIPE_SZ, static_cast<int>(PIPE_BYTES));
    }
  }

  IoResult<size_t> read(MutableBytes out) override {
    opening_size_.reset();
    return read_some(descriptor_, out);
  }
  // The size that the file had when this was made serves until it is first read, which spares a small file a system
  // call: the checks after each read find a change made before then as they would one made just after the size was
  // asked.
  bool is_regular(size_t* size) const override {
    if (!opening_size_) return is_regular_descriptor(descriptor_, size);
    if (size) *size = *opening_size_;
    return true;
  }
  uint64_t position() const override {
    if (opening_size_) return start_;
    return static_cast<uint64_t>(std::max<off_t>(0, lseek(descriptor_, 0, SEEK_CUR)));
  }
  void skip(uint64_t count) override {
    opening_size_.reset();
    lseek(descriptor_, static_cast<off_t>(count), SEEK_CUR);
  }

  std::unique_ptr<InputPages> map() const override {
    std::optional<MappedFile> mapped = MappedFile::map(descriptor_);
    return mapped ? std::make_unique<DescriptorPages>(*std::move(mapped), start_) : nullptr;
  }

  bool can_read_within(int timeout_ms) const override {
    pollfd descriptor{.fd = descriptor_, .events = POLLIN, .revents = 0};
    // A descriptor that cannot be polled is read as it always is, by waiting in the read.
    return poll(&descriptor, 1, timeout_ms) != 0;
  }

  Clock::time_point now() const override { return Clock::now(); }

 private:
  std::optional<File> file_;
  int descriptor_;
  /// Of a regular file, where the input begins in it.
  uint64_t start_ = 0;
  /// Of a regular file until it is first read or moved, its size when this was made.
  std::optional<size_t> opening_size_;
};

}  // namespace

std::unique_ptr<InputSource> descriptor_source(std::optional<File> file, int descriptor) {
  return std::make_unique<DescriptorSource>(std::move(file), descriptor);
}

}  // namespace zop
