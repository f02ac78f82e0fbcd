#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_buffer.h"
#include "platform/files.h"
#include "platform/pages.h"
#include "vemk-mmap/byte_store.h"
#include "zop/messages.h"

namespace zop {

/// The file name that stands for standard input.
inline constexpr std::string_view STANDARD_INPUT = "-";

/// What messages and `input_filename` call an input.
std::string input_name(std::string_view path);

/// The whole of a file, or all that is left of standard input.
Fallible<ByteBuffer> read_input_file(const std::string& path, FileReading reading = {});

/// Of a large file that is read value by value, about this much is loaded ahead of the reader.
inline constexpr size_t FILE_WINDOW_BYTES = 4 * MIB;

/// The bytes of one input that have not been consumed yet. A file is there whole, though a large one is mapped and read
/// only where it is touched. Standard input is read as it arrives, and its consumed bytes are dropped, so that a stream
/// of any length takes the memory of its largest value; `keep_window` does the same for a mapped file.
class InputBuffer {
 public:
  explicit InputBuffer(ByteBuffer whole) : buffer_(std::make_shared<ByteBuffer>(std::move(whole))) {
    if (!buffer_->maps_file()) next_window_ = SIZE_MAX;
  }
  /// Of standard input, this waits for the first bytes.
  static Fallible<InputBuffer> open(const std::string& path);

  std::string_view rest() const { return {buffer_->text().begin() + position_, buffer_->text().end()}; }
  /// A file is mapped, and its pages are read only as they are touched. This reads all of those of `rest` at once, for
  /// a reader that is about to go through them.
  void load_rest() const { load_pages(as_bytes(rest())); }
  /// For a reader that goes through `rest` one value at a time, and copies what it keeps of it: of a mapped file, loads
  /// the pages of the next `FILE_WINDOW_BYTES` in one step and gives back those that have been consumed. Cheap enough
  /// to call before every value.
  void keep_window() {
    if (position_ >= next_window_) [[unlikely]]
      move_window();
  }
  /// Where `rest` begins in the input.
  uint64_t offset() const { return dropped_ + position_; }
  void consume(size_t count) { position_ += count; }

  /// Whether more bytes may arrive.
  bool is_open() const { return open_; }
  /// Waits for `minimum` more bytes or the end of the input, and takes what else is there.
  Fallible<void> fill(size_t minimum = 1);
  Fallible<void> fill_to_end() { return fill(SIZE_MAX); }
  /// For a caller that starts over each time: doubles a long `rest`, so that all attempts together take linear time.
  Fallible<void> fill_for_retry();

  /// Whether `rest` holds a line feed. However often this is asked, each byte is looked at once.
  bool has_newline();

  /// Gives the memory back if everything is consumed, as the filter is about to need some.
  void shrink_if_consumed() {
    if (buffer_->capacity() >= LARGE_BUFFER_BYTES && rest().empty()) drop_consumed();
  }

  /// The bytes as a store that values may keep views of, for a payload of at least `min_bytes`; none for a mapped
  /// file, whose pages another program may change. The buffer is never written while a view holds it: the bytes that
  /// are still to be read move to a buffer of their own first. A view keeps all of the buffer, so only a payload that
  /// makes up much of it is worth one.
  struct Lending {
    ByteStore store;
    size_t min_bytes;
  };
  Lending lend() const;

 private:
  void drop_consumed();
  void move_window();
  /// Whether the bytes are a mapped file's pages, untouched by any write.
  bool is_windowed() const { return next_window_ != SIZE_MAX; }
  /// Where the last line feed of the bytes ends; 0 if they have none.
  size_t find_end_of_lines();
  /// Gives back the pages from `start` to `end` that are not in the window.
  void unload_outside_window(size_t start, size_t end);

  std::shared_ptr<ByteBuffer> buffer_;
  size_t position_ = 0;
  uint64_t dropped_ = 0;
  uint64_t newline_search_ = 0;  ///< no line feed lies between `offset()` and this offset
  bool open_ = false;
  // Of a mapped file: the pages before `unloaded_` have been given back, and those from there to `loaded_` loaded.
  size_t unloaded_ = 0;
  size_t loaded_ = 0;
  size_t next_window_ = 0;              ///< where `keep_window` moves on; never, for bytes that are not a file's pages
  std::optional<size_t> end_of_lines_;  ///< of a mapped file, found once from its end
};

}  // namespace zop
