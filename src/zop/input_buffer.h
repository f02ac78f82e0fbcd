#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_buffer.h"
#include "platform/pages.h"
#include "vemk-mmap/byte_store.h"
#include "zop/input_source.h"
#include "zop/messages.h"

namespace zop {

/// The file name that stands for standard input.
inline constexpr std::string_view STANDARD_INPUT = "-";

/// What messages and `input_filename` call an input.
std::string input_name(std::string_view path);

/// The whole of a file, or all that is left of standard input.
Fallible<ByteBuffer> read_input_file(const std::string& path);

class InputBuffer;
/// All that is left of `input`.
Fallible<ByteBuffer> read_whole_input(InputBuffer input);

/// The bytes of one input that have not been consumed yet. Every input, standard input or a file of any kind, is read
/// as it arrives, and its consumed bytes are dropped, so that a stream of any length takes the memory of its largest
/// value. A file that another program cuts short or makes longer meanwhile gives what it holds when each byte is read,
/// as the same file through a pipe would.
class InputBuffer {
 public:
  /// All of an input at once.
  explicit InputBuffer(ByteBuffer whole)
      : buffer_(std::make_shared<ByteBuffer>(std::move(whole))), head_(buffer_->text().substr(0, HEAD_BYTES)) {}
  /// Waits for the first bytes.
  static Fallible<InputBuffer> open(const std::string& path);
  /// The same for an input that is already open, which messages call `name`.
  static Fallible<InputBuffer> open(std::unique_ptr<InputSource> source, std::string name);

  std::string_view rest() const { return {buffer_->text().begin() + position_, buffer_->text().end()}; }
  /// Where `rest` begins in the input.
  uint64_t offset() const { return dropped_ + position_; }
  /// The first bytes of the input, up to `HEAD_BYTES`, however many have been consumed since.
  std::string_view head() const { return head_; }
  static constexpr size_t HEAD_BYTES = 16;
  /// Of a regular file, this may go past `rest`, over bytes that were read from its pages.
  void consume(uint64_t count) {
    if (count > rest().size()) [[unlikely]]
      return skip_unread(count);
    position_ += count;
  }

  /// Makes `bytes` the start of `rest` again, as the consumed bytes just before it: a reader that dropped them while it
  /// could not yet tell whether they matter gives them back.
  void put_back(std::string_view bytes);

  /// Whether more bytes may arrive.
  bool is_open() const { return open_; }
  /// Whether the input is a regular file, whose reads never wait for a writer.
  bool is_regular_file() const { return regular_; }
  /// Waits for `minimum` more bytes or the end of the input, and takes what else a read brings. A regular file is read
  /// in one step, however many bytes that asks for.
  Fallible<void> fill(size_t minimum = 1);
  Fallible<void> fill_to_end();
  /// Whether a read would give bytes, or the end of the input, within `timeout_ms` (0 asks without waiting).
  bool can_read_within(int timeout_ms);
  /// The bytes that the last read brought.
  size_t last_read_bytes() const { return last_read_bytes_; }
  /// Has `call` run before each read or wait that may keep this waiting for the writer of an input that is still
  /// arriving, so that what the bytes so far let its reader finish is not held back by bytes that are yet to come.
  void call_before_waiting(std::function<void()> call) { before_waiting_ = std::move(call); }
  /// The bytes of the file that lie beyond `rest`, as far as its size when it was opened tells; 0 for any other kind of
  /// input.
  uint64_t unread_file_bytes() const;

  /// What is left of the input once it is read to its end.
  ByteBuffer take_rest() &&;

  /// Whether `rest` holds a line feed. However often this is asked, each byte is looked at once.
  bool has_newline();

  /// Gives the memory back if everything is consumed, as the filter is about to need some.
  void shrink_if_consumed() {
    if (buffer_->capacity() >= LARGE_BUFFER_BYTES && rest().empty()) drop_consumed();
  }

  /// Smaller payloads are copied, which costs less than keeping a buffer, or a file's pages, for them.
  static constexpr size_t MIN_LENT_BYTES = 1 * MIB;

  /// The bytes as a store that values may keep views of, for a payload of at least `min_bytes`. The buffer is never
  /// written while a view holds it: the bytes that are still to be read move to a buffer of their own first. A view
  /// keeps all of the buffer, so only a payload that makes up much of it is worth one.
  struct Lending {
    ByteStore store;
    size_t min_bytes = 0;
  };
  Lending lend() const;

  /// For a reader that goes straight to a few ranges of a large input: the whole input, mapped, while a regular file
  /// that holds at least `min_size` bytes of it has more to give than has been read; nothing otherwise. `rest` begins
  /// at `offset()` in it. It must not outlive this.
  std::unique_ptr<InputPages> map_file(uint64_t min_size) const;

  /// The time by the clock of the input's source, by which attempts on values that are still arriving are paced.
  InputSource::Clock::time_point now() const { return source_ ? source_->now() : InputSource::Clock::now(); }

 private:
  /// Reads once, at most `window` bytes; the end of the input closes it.
  Fallible<size_t> read_once(size_t window);
  /// Of a regular file, after each read: fails if it is now shorter than `taken`, the bytes read or skipped of it, and
  /// otherwise tells whether they reach its end.
  Fallible<bool> check_not_cut(uint64_t taken) const;
  /// The buffer to read more bytes into, which no view holds.
  ByteBuffer& writable_buffer();
  void drop_consumed();
  void skip_unread(uint64_t count);

  std::shared_ptr<ByteBuffer> buffer_;   ///< shared with the values that view it
  std::unique_ptr<InputSource> source_;  ///< while the input is open
  std::function<void()> before_waiting_;
  std::string name_;  ///< for the message of a file that is cut short
  std::string head_;
  size_t position_ = 0;
  uint64_t dropped_ = 0;
  uint64_t newline_search_ = 0;  ///< no line feed lies between `offset()` and this offset
  bool open_ = false;
  bool regular_ = false;
  size_t file_size_ = 0;        ///< of a regular file, when it was opened
  uint64_t read_to_ = 0;        ///< of a regular file, where its descriptor's offset lies
  uint64_t file_start_ = 0;     ///< of a regular file, where the input begins in it
  size_t last_read_bytes_ = 0;  ///< what the last read brought
};

}  // namespace zop
