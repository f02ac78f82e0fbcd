#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "vemk/api/format.h"
#include "vemk/json/reader.h"
#include "vemk/msgpack/reader.h"
#include "zop/input_buffer.h"

namespace zop {

/// From this size on, a value of a regular file is read from the file's pages.
inline constexpr size_t LARGE_VALUE_BYTES = 1 * MIB;

/// The next value, nothing at the end, or the message of an input that cannot be read.
using NextValue = Fallible<std::optional<Value>>;

/// Leads to the only member of an input that will be looked at; empty if all of it may be.
using LazyPath = std::span<const PathStep>;

class ArrivalPacer;
class LeadingBlanks;

struct InputOptions {
  DataFormat format = DataFormat::Auto;  ///< `Auto` goes by the file's extension, or else by its first bytes
  bool raw_lines = false;                ///< each line is a string, whatever the format
  bool decode_jdata = true;
  /// Decodes only values whose text names a JData keyword, which spares the others a walk.
  bool only_with_keywords = true;
};

/// Cuts one input into its values, each as soon as it has arrived.
class OpenedInput {
 public:
  OpenedInput(const std::string& path, InputBuffer buffer, const InputOptions& options);

  /// After an error there are no more values, except for lines that had arrived before it.
  /// Of a JSON-Mmap document, all but the member at `lazy_path` may be left out.
  NextValue next(LazyPath lazy_path = {});

  const std::string& name() const { return name_; }
  DataFormat format() const { return format_; }

  /// As `InputBuffer::call_before_waiting`.
  void call_before_waiting(std::function<void()> call) { buffer_.call_before_waiting(std::move(call)); }

  /// The number of the line on which the last value ended; one less as long as that line has no line feed. Always 0
  /// for binary formats.
  uint64_t line_number();

  /// The name and, for text formats, the line number.
  std::string location();

  /// Marks the last value, for `known_location` to tell its location later.
  uint64_t newlines_before_value_end() const { return newlines_before_value_end_; }
  /// The location of the value that `mark` stands for, as `location` would have told it then, if the bytes that have
  /// been read tell it; nothing while its line feed may be still to come. This reads nothing.
  std::optional<std::string> arrived_location(uint64_t mark);
  /// The same, but once no value follows, as after an error, this reads on to the line feed.
  std::optional<std::string> known_location(uint64_t mark);
  /// The same, reading on to the line feed if needs be.
  std::string location_of(uint64_t mark);

 private:
  DataFormat sniff_first_bytes();
  /// Drops the blanks that arrive before the first value, and tells whether `blanks` took them all, rather than stop at
  /// more than it can give back.
  bool drop_leading_blanks(LeadingBlanks& blanks);
  /// The format of the bytes from the first that is not a blank on, of which `taken_off` tells what came before.
  DataFormat sniff_after_blanks(TakenOff taken_off);
  /// Reads on while the bytes so far may be the start of a byte-order mark.
  void wait_for_byte_order_mark();
  void skip_byte_order_mark();
  void read_more_first_bytes();
  /// A read that fails between values ends the input, and the next request reports it.
  void note_read_error(std::string message);
  NextValue take_read_error();
  bool newline_follows();
  NextValue next_in_format(LazyPath lazy_path);
  NextValue next_line();
  NextValue next_json(LazyPath lazy_path);
  NextValue next_binary(LazyPath lazy_path);
  NextValue whole_document(LazyPath lazy_path = {});
  NextValue read_document(Bytes bytes, LazyPath lazy_path);
  /// Looks for the line feed that ends the line of the document behind a table that ends at `document_start` only
  /// before the document and at the end of `rest`, and reads no more for it.
  void end_lines_at(std::string_view rest, size_t document_start);

  /// Consumes whitespace and tells whether anything follows it.
  Fallible<bool> skip_json_space();
  /// Consumes the no-ops that pad BJData, and tells whether anything follows them.
  Fallible<bool> skip_no_ops();
  Fallible<JsonItem> read_json_when_complete();
  /// Of a regular file; where that fails, as it arrives after all.
  Fallible<JsonItem> read_json_of_file();
  Fallible<JsonItem> read_json_as_it_arrives();
  /// The same for a value that the buffer may not hold whole; `caught_up` tells that the last read took all that the
  /// writer had sent.
  Fallible<JsonItem> read_unfinished_json(bool caught_up);
  /// With the buffer's offset in its message.
  [[gnu::always_inline]] Fallible<JsonItem> json_item(Result<JsonItem>&& item) const {
    if (item) [[likely]]
      return *std::move(item);
    return located_error(item.error());
  }
  /// Out of line, so that the read of each value stays short.
  [[gnu::cold, gnu::noinline]] std::unexpected<std::string> located_error(const DataError& error) const;
  /// Reads a binary value once its bytes are there: of a regular file, from as far ahead as it was read or from its
  /// pages; of any other input, as they arrive. Only a failed read of the input fails this; the inner result is the
  /// reader's.
  Fallible<Result<LeadingValue>> read_binary_when_complete();
  /// Of an input that is still arriving, after an attempt that `pacer` was told of: the value, read once a splitter
  /// finds that it has come; nothing if the splitter cannot follow it.
  Fallible<std::optional<Result<LeadingValue>>> read_binary_when_split(ArrivalPacer& pacer);
  Result<LeadingValue> read_binary_value();
  /// Tells `pacer` of a first attempt on a value, which was not timed, that found the bytes so far short of it.
  void note_untimed_failure(ArrivalPacer& pacer, uint64_t bytes_needed) const;
  /// Waits for more bytes of a value that those so far cut short, and tells whether to read it again now.
  Fallible<bool> await_more(ArrivalPacer& pacer);
  /// Of a regular file, reads as far ahead as the values so far suggest that the next one reaches.
  Fallible<void> read_ahead();
  /// Whether the next value of a regular file is best read from its pages.
  bool expects_large_value() const;
  /// Maps the file for the value at `unread`, once a value, if it is a regular one.
  bool map_value();
  /// Whether `read`, of the file's pages, may be taken as it is, with copies of what it viewed; if not, its bytes are
  /// in the buffer now, to be read again from there.
  Fallible<bool> take_from_pages(LeadingValue& read);
  /// Whether what was read of the file's pages may be given out: nothing of them was cut off while it was read.
  bool pages_held() { return !mapped_ || mapped_pages_held(); }
  bool mapped_pages_held();
  /// The bytes from the value on: of the buffer or, while a value is read from the file's pages, of those.
  std::string_view unread() const;
  void note_value_size(size_t size) { expected_value_bytes_ = std::max(size, expected_value_bytes_ / 8 * 7); }
  /// The decode may take the bytes of `copied_arrays`, which lie in `value` and in consumed input, and nowhere else.
  Fallible<Value> decode_jdata(Value value, std::string_view raw, std::span<NdArray* const> copied_arrays = {}) const;
  Fallible<Value> decode_binary(Value value, std::string_view raw) const;
  Fallible<Value> decode_json(Value value, std::string_view raw) const;
  /// The decode of a value whose reader made typed arrays of the lists of its annotations.
  Fallible<Value> decode_typed_lists(Value value, std::string_view raw, std::span<NdArray* const> typed_lists) const;

  std::string name_;
  InputBuffer buffer_;
  InputOptions options_;
  DataFormat format_;
  JsonReader json_reader_{FAITHFUL_JSON, options_.decode_jdata};
  /// One for all the values of the input, so that what it learns of their keys serves them all.
  std::unique_ptr<MsgpackReader> msgpack_reader_;
  /// The typed arrays of the last BJData value: copies of their bytes, or views of the buffer that is consumed with it.
  std::vector<NdArray*> copied_arrays_;
  uint64_t newlines_before_value_end_ = 0;
  uint64_t newlines_consumed_ = 0;
  /// About as large as the values so far, for a regular file to be read far enough ahead.
  size_t expected_value_bytes_ = 0;
  /// The no-ops before the current value that have been dropped, which the positions in its messages count.
  uint64_t padding_before_value_ = 0;
  bool at_first_value_ = true;      ///< only that can be a JSON-Mmap table
  bool starts_with_table_ = false;  ///< as a JSON-Mmap document does, which need not be read whole
  bool lines_end_at_document_ = false;
  bool done_ = false;
  /// A read that failed before the values were asked for, which the next of them reports.
  std::optional<std::string> read_error_;
  /// The file's pages, from which the current value is read; its bytes count as consumed once it is taken.
  std::unique_ptr<InputPages> mapped_;
  bool tried_mapping_ = false;
};

}  // namespace zop
