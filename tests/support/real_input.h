// The descriptors that the program really reads: a regular file opened by name, standard input that is a file opened
// at an offset, and pipes and FIFOs that a writer thread fills in pieces of every size, blocking or not.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/reader_corpus.h"

namespace zop {

enum class Descriptor {
  File,         ///< a regular file opened by name
  OffsetStdin,  ///< standard input that is a regular file, a line of which was read before
  Pipe,         ///< standard input that is a pipe
  Fifo,         ///< a FIFO opened by name
  NonBlocking,  ///< a pipe that its opener left non-blocking
};

/// A folder of its own, removed with what it holds.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") + "/reader-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    if (path_.empty()) return;
    for (const char* name : {"file", "fifo"}) unlink((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
  }

  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

/// Writes all of `bytes` to `descriptor` in pieces of 1 byte, 2, 3 and so on to 4 KiB and again, now and then
/// pausing, as a writer that keeps sending does; stops where the reader has gone.
inline void write_in_pieces(int descriptor, Bytes bytes) {
  size_t piece = 1;
  for (size_t done = 0, count = 0; done < bytes.size(); ++count) {
    const size_t size = std::min(piece, bytes.size() - done);
    const ssize_t written = write(descriptor, bytes.data() + done, size);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    done += static_cast<size_t>(written);
    piece = piece % (4 * KIB) + 1;
    if (count % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

/// Reads `input` along `road` from a real descriptor of the kind given.
inline Answer read_real(const ReaderCase& input, Road road, Descriptor kind) {
  // A reader that stops at an error leaves the writer with nowhere to write: that must end the writer, not the test.
  signal(SIGPIPE, SIG_IGN);
  TempFolder folder;
  std::thread writer;
  int pipe_end = -1;
  const Bytes bytes = input.bytes.bytes();
  const auto make_source = [&]() -> std::unique_ptr<InputSource> {
    switch (kind) {
      case Descriptor::File: {
        const std::string path = folder.file("file");
        IoResult<File> file = File::open(path, O_WRONLY | O_CREAT | O_TRUNC);
        if (file) static_cast<void>(write(file->descriptor(), bytes.data(), bytes.size()));
        file = File::open(path, O_RDONLY);
        if (!file) return nullptr;
        const int descriptor = file->descriptor();
        return descriptor_source(*std::move(file), descriptor);
      }
      case Descriptor::OffsetStdin: {
        const std::string path = folder.file("file");
        constexpr std::string_view LINE = "a line that the shell read before\n";
        IoResult<File> file = File::open(path, O_WRONLY | O_CREAT | O_TRUNC);
        if (file) {
          static_cast<void>(write(file->descriptor(), LINE.data(), LINE.size()));
          static_cast<void>(write(file->descriptor(), bytes.data(), bytes.size()));
        }
        pipe_end = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        lseek(pipe_end, static_cast<off_t>(LINE.size()), SEEK_SET);
        return descriptor_source(std::nullopt, pipe_end);
      }
      case Descriptor::Fifo: {
        const std::string path = folder.file("fifo");
        mkfifo(path.c_str(), 0600);
        writer = std::thread([path, bytes] {
          const int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
          if (descriptor < 0) return;
          write_in_pieces(descriptor, bytes);
          close(descriptor);
        });
        IoResult<File> file = File::open(path, O_RDONLY);
        if (!file) return nullptr;
        const int descriptor = file->descriptor();
        return descriptor_source(*std::move(file), descriptor);
      }
      case Descriptor::Pipe:
      case Descriptor::NonBlocking: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return nullptr;
        if (kind == Descriptor::NonBlocking) fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        pipe_end = ends[0];
        writer = std::thread([descriptor = ends[1], bytes] {
          write_in_pieces(descriptor, bytes);
          close(descriptor);
        });
        return descriptor_source(std::nullopt, pipe_end);
      }
    }
    return nullptr;
  };
  Answer answer = read_scripted(input, road, make_source, true);
  // Standard input is left open by its reader.
  if (pipe_end >= 0) close(pipe_end);
  if (writer.joinable()) writer.join();
  return answer;
}

}  // namespace zop

namespace zop {

/// What a source was asked for: the bytes that its reads brought, and of the file's pages, those that were touched.
struct SourceCost {
  uint64_t read = 0;
  uint64_t mapped = 0;        ///< the size of each mapping
  uint64_t touched = 0;       ///< the pages of the mappings that the reader touched, in bytes
  uint64_t largest_read = 0;  ///< the most room that a read was offered, which the buffer held beside its bytes
};

/// The pages of `bytes` that are mapped into this process now, in bytes: those that were touched, and the few around
/// each that the system maps with it.
inline uint64_t resident_bytes(Bytes bytes) {
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t first = reinterpret_cast<uintptr_t>(bytes.data()) / page;
  const uint64_t last = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.size() + page - 1) / page;
  const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return 0;
  std::vector<uint64_t> entries(last - first);
  const ssize_t got = pread(pagemap, entries.data(), entries.size() * 8, static_cast<off_t>(first * 8));
  close(pagemap);
  uint64_t present = 0;
  for (size_t i = 0; i < static_cast<size_t>(std::max<ssize_t>(got, 0)) / 8; ++i) present += entries[i] >> 63;
  return present * page;
}

/// Counts what passes through another source.
class CountingSource final : public InputSource {
 public:
  CountingSource(std::unique_ptr<InputSource> source, SourceCost& cost) : source_(std::move(source)), cost_(cost) {}

  IoResult<size_t> read(MutableBytes out) override {
    IoResult<size_t> count = source_->read(out);
    cost_.read += count.value_or(0);
    cost_.largest_read = std::max<uint64_t>(cost_.largest_read, out.size());
    return count;
  }
  bool is_regular(size_t* size) const override { return source_->is_regular(size); }
  uint64_t position() const override { return source_->position(); }
  void skip(uint64_t count) override { source_->skip(count); }
  std::unique_ptr<InputPages> map() const override {
    std::unique_ptr<InputPages> pages = source_->map();
    if (!pages) return nullptr;
    cost_.mapped += pages->bytes().size();
    return std::make_unique<CountedPages>(std::move(pages), cost_);
  }
  bool can_read_within(int timeout_ms) const override { return source_->can_read_within(timeout_ms); }
  Clock::time_point now() const override { return source_->now(); }

 private:
  /// Counts the pages that were touched when the reader lets them go.
  class CountedPages final : public InputPages {
   public:
    CountedPages(std::unique_ptr<InputPages> pages, SourceCost& cost) : pages_(std::move(pages)), cost_(cost) {}
    CountedPages(const CountedPages&) = delete;
    CountedPages& operator=(const CountedPages&) = delete;
    ~CountedPages() override { cost_.touched += resident_bytes(pages_->bytes()); }

    Bytes bytes() const override { return pages_->bytes(); }
    bool was_cut() const override { return pages_->was_cut(); }

   private:
    std::unique_ptr<InputPages> pages_;
    SourceCost& cost_;
  };

  std::unique_ptr<InputSource> source_;
  SourceCost& cost_;
};

/// Reads `input` along `road` from a regular file opened by name, counting what it costs.
inline std::pair<Answer, SourceCost> read_counted(const ReaderCase& input, Road road) {
  TempFolder folder;
  const std::string path = folder.file("file");
  // Written a page at a time, the file's pages are cached one by one, and a touch maps only those around it.
  if (IoResult<File> file = File::open(path, O_WRONLY | O_CREAT | O_TRUNC)) {
    for (size_t done = 0; done < input.bytes.size(); done += 4 * KIB) {
      const size_t size = std::min(4 * KIB, input.bytes.size() - done);
      static_cast<void>(write(file->descriptor(), input.bytes.data() + done, size));
    }
  }
  SourceCost cost;
  const Answer answer = read_scripted(
      input, road,
      [&]() -> std::unique_ptr<InputSource> {
        IoResult<File> file = File::open(path, O_RDONLY);
        if (!file) return nullptr;
        const int descriptor = file->descriptor();
        return std::make_unique<CountingSource>(descriptor_source(*std::move(file), descriptor), cost);
      },
      true);
  return {answer, cost};
}

}  // namespace zop
