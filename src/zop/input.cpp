#include "zop/input.h"

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/ascii.h"
#include "platform/utf8.h"
#include "vemk/api/read.h"
#include "vemk/jdata/jdata.h"
#include "vemk/value/release.h"
#include "zop-core/jsonpath/plan.h"
#include "zop/array_prefix.h"
#include "zop/arrival.h"
#include "zop/binary_splitter.h"
#include "zop/first_bytes.h"
#include "zop/splitter.h"

namespace zop {
namespace {

/// `Auto` if the format is to be told by the first bytes.
DataFormat named_format(std::string_view path, const InputOptions& options) {
  if (options.raw_lines) return DataFormat::Json;
  return options.format != DataFormat::Auto ? options.format : format_from_extension(path);
}

/// Of a regular file, a first value is read with all of the file up to this size, and from its pages beyond it, which
/// spares memory that would have to be cleared and filled.
constexpr uint64_t WHOLE_READ_BYTES = LARGE_VALUE_BYTES;
/// A regular file is read in steps of at least this, and this much further ahead than the values so far need.
constexpr size_t FILE_STEP_BYTES = 256 * KIB;
constexpr size_t READ_AHEAD_SLACK = 4 * KIB;
/// A writer that is still sending a value is back with more bytes within this, though its pipe may be empty when a
/// read has just emptied it.
constexpr int WRITER_GAP_MS = 1;
/// A read of a pipe that brings less than this has taken all that its writer had sent.
constexpr size_t FULL_READ_BYTES = 16 * KIB;
/// An attempt on fewer bytes than this costs less than asking a pipe whether more wait, even when it fails.
constexpr size_t CHEAP_ATTEMPT_BYTES = 1 * KIB;
/// While bytes keep arriving, a JSON value that the splitter finds unfinished is looked at for errors beyond this size,
/// each time that a writer which has fallen behind the reads has had twice the last look's time, and each time that
/// the bytes have grown by `JSON_STREAMING_GROWTH`: that bounds the memory that a value which went wrong, and is never
/// closed, holds, for the price of a small part of the writer's time or of one read of the value.
constexpr size_t JSON_STREAMING_FLOOR = 16 * MIB;
constexpr size_t JSON_STREAMING_GROWTH = 16;

/// The bytes that most likely hold the next value of a stream, after values of about `expected` bytes.
size_t likely_size(size_t expected) { return saturating_add(expected + expected / 16, READ_AHEAD_SLACK); }

/// Unlike a number or a word, such a value cannot go on in bytes that are still to come.
bool has_closing_byte(std::string_view text) {
  return text.front() == '{' || text.front() == '[' || text.front() == '"';
}

}  // namespace

OpenedInput::OpenedInput(const std::string& path, InputBuffer buffer, const InputOptions& options)
    : name_(input_name(path)), buffer_(std::move(buffer)), options_(options), format_(named_format(path, options)) {
  const bool is_guessed = format_ == DataFormat::Auto;
  if (is_guessed) format_ = sniff_first_bytes();
  if (format_ == DataFormat::Json && !options.raw_lines && !is_guessed) skip_byte_order_mark();
  // Nearly every table shows at a glance, and then need not be parsed as a value first.
  starts_with_table_ = !options.raw_lines && can_have_mmap_table(format_) &&
                       starts_with_mmap_table(as_bytes(buffer_.rest()), mmap_encoding(format_));
  // Whatever format the bytes of a compression tool seem to be in, it is the wrong one.
  if (is_guessed && !starts_with_blank(buffer_.head())) {
    while (buffer_.is_open() && may_become_compressed_header(buffer_.rest())) read_more_first_bytes();
    if (std::optional<std::string> message = compressed_data_message(buffer_.rest())) note_read_error(*message);
  }
  if (format_ == DataFormat::Msgpack) {
    msgpack_reader_ = std::make_unique<MsgpackReader>(BjdataReadOptions{}, options.decode_jdata);
  }
}

// Of an input that is still arriving, the first bytes tell the format, whether there is a byte-order mark to skip and
// whether a compression tool wrote it, however many reads bring them. The blanks before the first value tell nothing,
// so they are dropped as they arrive, rather than held and looked at again after every read; JSON skips them anyway,
// and any other format gets them back, with the mark.
DataFormat OpenedInput::sniff_first_bytes() {
  wait_for_byte_order_mark();
  const size_t mark_length = byte_order_mark_length(buffer_.rest());
  buffer_.consume(mark_length);
  LeadingBlanks blanks;
  const TakenOff taken_off = mark_length > 0 ? TakenOff::MarkAndBlanks : TakenOff::Blanks;
  const DataFormat format = drop_leading_blanks(blanks) ? sniff_after_blanks(taken_off) : DataFormat::Json;
  if (format == DataFormat::Json) {
    newlines_consumed_ += blanks.newlines();
  } else if (buffer_.offset() > 0) {
    buffer_.put_back(std::string(BYTE_ORDER_MARK.substr(0, mark_length)) + blanks.text());
  }
  return format;
}

// The blanks that are left in the buffer when `blanks` can take no more are skipped, and counted, as JSON skips any.
bool OpenedInput::drop_leading_blanks(LeadingBlanks& blanks) {
  while (true) {
    const std::string_view rest = buffer_.rest();
    const size_t end = std::min(rest.find_first_not_of(JSON_SPACE), rest.size());
    if (!blanks.add(rest.substr(0, end))) return false;
    buffer_.consume(end);
    if (end < rest.size() || !buffer_.is_open()) return true;
    read_more_first_bytes();
  }
}

// A first line that is still arriving is looked at again when the writer pauses, and while bytes keep coming each time
// they have grown by a factor, so that a long one costs a few times what a single look at it does.
DataFormat OpenedInput::sniff_after_blanks(TakenOff taken_off) {
  ArrivalPacer pacer(0);
  while (buffer_.is_open()) {
    const InputSource::Clock::time_point start = buffer_.now();
    if (const std::optional<DataFormat> format = sniff_arriving_format(as_bytes(buffer_.rest()), taken_off)) {
      return *format;
    }
    pacer.failed(buffer_.rest().size(), 1, start, buffer_.now());
    while (true) {
      const Fallible<bool> is_due = await_more(pacer);
      if (!is_due) note_read_error(is_due.error());
      if (!is_due || *is_due) break;
    }
  }
  return sniff_format(as_bytes(buffer_.rest()), taken_off);
}

void OpenedInput::wait_for_byte_order_mark() {
  while (buffer_.is_open() && buffer_.rest().size() < BYTE_ORDER_MARK.size() &&
         BYTE_ORDER_MARK.starts_with(buffer_.rest())) {
    read_more_first_bytes();
  }
}

void OpenedInput::skip_byte_order_mark() {
  wait_for_byte_order_mark();
  buffer_.consume(byte_order_mark_length(buffer_.rest()));
}

void OpenedInput::read_more_first_bytes() {
  if (Fallible<void> filled = buffer_.fill(); !filled) note_read_error(filled.error());
}

void OpenedInput::note_read_error(std::string message) {
  read_error_ = std::move(message);
  done_ = true;
}

NextValue OpenedInput::take_read_error() {
  if (!read_error_) return std::nullopt;
  return std::unexpected(*std::exchange(read_error_, std::nullopt));
}

NextValue OpenedInput::next(LazyPath lazy_path) {
  if (options_.raw_lines) return read_error_ ? take_read_error() : next_line();
  if (done_) return take_read_error();
  NextValue value = next_in_format(lazy_path);
  mapped_.reset();
  tried_mapping_ = false;
  // The reader of a format that was named may take a compression tool's first bytes for a value or two before it fails.
  // Those may have come alone, as the writer sends them, so the rest of the header is waited for.
  if (!value && buffer_.offset() < COMPRESSED_HEADER_BYTES) {
    while (buffer_.is_open() && may_become_compressed_header(buffer_.head()) && buffer_.fill()) {
    }
    if (std::optional<std::string> message = compressed_input_message(buffer_.head()))
      value = std::unexpected(*message);
  }
  at_first_value_ = false;
  if (!value) done_ = true;
  buffer_.shrink_if_consumed();
  return value;
}

NextValue OpenedInput::next_in_format(LazyPath lazy_path) {
  if (at_first_value_ && starts_with_table_) return whole_document(lazy_path);
  if (format_ == DataFormat::Json) return next_json(lazy_path);
  return is_binary_format(format_) ? next_binary(lazy_path) : whole_document();
}

uint64_t OpenedInput::line_number() {
  if (is_binary_format(format_)) return 0;
  return newlines_before_value_end_ + (newlines_consumed_ > newlines_before_value_end_ || newline_follows());
}

// A line counts once its line feed is there. Of an input that is still arriving, as many more bytes are read as it
// takes to tell, so that the number is the one that the whole input gives, wherever its reads happen to end.
bool OpenedInput::newline_follows() {
  if (lines_end_at_document_) return false;
  while (!buffer_.has_newline() && buffer_.is_open()) {
    if (!options_.raw_lines) {
      // No value will be read from these bytes, or they are blanks on the line: neither need be kept for the search.
      const std::string_view rest = buffer_.rest();
      const size_t blanks = std::min(rest.find_first_not_of(" \t\r"), rest.size());
      buffer_.consume(done_ ? rest.size() : format_ == DataFormat::Json ? blanks : 0);
    }
    if (Fallible<void> filled = buffer_.fill(); !filled) note_read_error(filled.error());
  }
  return buffer_.has_newline();
}

std::string OpenedInput::location() { return location_of(newlines_before_value_end_); }

std::optional<std::string> OpenedInput::arrived_location(uint64_t mark) {
  const bool is_told =
      is_binary_format(format_) || newlines_consumed_ > mark || buffer_.has_newline() || !buffer_.is_open();
  if (!is_told) return std::nullopt;
  return location_of(mark);
}

std::optional<std::string> OpenedInput::known_location(uint64_t mark) {
  if (done_) return location_of(mark);
  return arrived_location(mark);
}

std::string OpenedInput::location_of(uint64_t mark) {
  if (is_binary_format(format_)) return name_;
  return fmt::format("{}:{}", name_, mark + (newlines_consumed_ > mark || newline_follows()));
}

NextValue OpenedInput::next_line() {
  while (!buffer_.has_newline() && buffer_.is_open()) TRY(buffer_.fill());
  const std::string_view rest = buffer_.rest();
  if (rest.empty()) return std::nullopt;
  const std::string_view line = rest.substr(0, rest.find('\n'));
  const bool has_newline = line.size() < rest.size();
  newlines_before_value_end_ = newlines_consumed_;
  newlines_consumed_ += has_newline;
  buffer_.consume(line.size() + has_newline);
  return string_from_str(line);
}

Fallible<bool> OpenedInput::skip_json_space() {
  while (true) {
    for (const char byte : buffer_.rest()) {
      if (!is_json_space(byte)) return true;
      newlines_consumed_ += byte == '\n';
      buffer_.consume(1);
    }
    if (!buffer_.is_open()) return false;
    TRY(buffer_.fill());
  }
}

Fallible<bool> OpenedInput::skip_no_ops() {
  const std::string_view padding = format_ == DataFormat::Msgpack ? "" : "N";
  padding_before_value_ = 0;
  // A run of no-ops that has arrived is dropped, so that it is neither kept in memory nor waited on to its end.
  while (buffer_.rest().find_first_not_of(padding) == std::string_view::npos) {
    padding_before_value_ += buffer_.rest().size();
    buffer_.consume(buffer_.rest().size());
    if (!buffer_.is_open()) return false;
    TRY(buffer_.fill());
  }
  return true;
}

Fallible<JsonItem> OpenedInput::read_json_when_complete() {
  return buffer_.is_regular_file() ? read_json_of_file() : read_json_as_it_arrives();
}

// Of a regular file, as many bytes are read ahead as the values so far suggest that the next one takes, and one that
// looks large is read from the file's pages, so that each value is parsed once. Where that fails, as when another
// program cuts the file short or makes it longer meanwhile, the value is read as it arrives.
Fallible<JsonItem> OpenedInput::read_json_of_file() {
  while (buffer_.is_open()) {
    if (expects_large_value() && map_value()) {
      Result<JsonItem> item = json_reader_.read_at(unread(), 0);
      // A number or a word that runs to the end of the pages may go on in bytes that the file has gained since.
      const bool may_go_on = item && item->next == unread().size() && !has_closing_byte(unread());
      // An error may be in zeros that stand for bytes cut off meanwhile.
      const bool is_final = !may_go_on && (item || !item.error().is_cut_short());
      if (is_final && (item || pages_held())) return json_item(std::move(item));
      mapped_.reset();
      continue;
    }
    TRY(read_ahead());
    const std::string_view rest = buffer_.rest();
    Result<JsonItem> item = json_reader_.read_at(rest, 0);
    const bool is_final = item ? item->next < rest.size() || has_closing_byte(rest) : !item.error().is_cut_short();
    if (is_final || !buffer_.is_open()) return json_item(std::move(item));
    note_value_size(saturating_mul(rest.size(), 2));
  }
  return read_json_as_it_arrives();
}

// Nearly every value of a stream lies whole in the buffer, or in bytes that already wait to be read. So the buffer is
// read at once, before the pipe is asked for more, where it most likely holds the value, as the values before suggest:
// when it is that large, or when the writer lags behind the reads and it is larger than those values; and when it is
// so small that the attempt costs little. A value that it cuts short has nothing wrong in it so far, and waits for the
// next read. Otherwise bytes that wait are taken, in full reads, until they most likely hold the value, and it is read
// then. Once none wait, or a read brings less, the reader has caught up with the writer: the splitter then looks at
// what has come before more is read, so that a value is answered as soon as its last byte is in, and the writer is
// waited for only while the value is unfinished.
Fallible<JsonItem> OpenedInput::read_json_as_it_arrives() {
  const std::string_view rest = buffer_.rest();
  const bool writer_lags = buffer_.last_read_bytes() < FULL_READ_BYTES;
  const bool is_worth_an_attempt = rest.size() >= likely_size(expected_value_bytes_) ||
                                   rest.size() < CHEAP_ATTEMPT_BYTES ||
                                   (writer_lags && rest.size() > expected_value_bytes_);
  if (!buffer_.is_open() || !has_closing_byte(rest) || !is_worth_an_attempt) return read_unfinished_json(false);
  Result<JsonItem> item = json_reader_.read_at(rest, 0);
  if (item || !item.error().is_cut_short()) return json_item(std::move(item));
  // Nothing in the bytes so far has gone wrong, so the writer can be waited for.
  TRY(buffer_.fill());
  return read_unfinished_json(buffer_.rest().size() - rest.size() < FULL_READ_BYTES);
}

Fallible<JsonItem> OpenedInput::read_unfinished_json(bool caught_up) {
  ArrivalPacer pacer(JSON_STREAMING_FLOOR, JSON_STREAMING_GROWTH);
  JsonSplitter splitter;
  if (buffer_.is_open() && has_closing_byte(buffer_.rest())) {
    for (const size_t likely = likely_size(expected_value_bytes_);
         buffer_.is_open() && buffer_.rest().size() < likely;) {
      if (caught_up || !buffer_.can_read_within(0)) {
        if (splitter.is_complete(buffer_.rest())) return json_item(json_reader_.read_at(buffer_.rest(), 0));
        if (!buffer_.can_read_within(WRITER_GAP_MS)) break;
      }
      const size_t size = buffer_.rest().size();
      TRY(buffer_.fill());
      caught_up = buffer_.rest().size() - size < FULL_READ_BYTES;
    }
  }
  if (buffer_.is_open() && has_closing_byte(buffer_.rest()) && buffer_.rest().size() > expected_value_bytes_) {
    Result<JsonItem> item = json_reader_.read_at(buffer_.rest(), 0);
    if (item || !item.error().is_cut_short()) return json_item(std::move(item));
    note_untimed_failure(pacer, 1);
  }
  // Of an array, the items that a look has read are kept, and the next look, or the value's read, goes on after them.
  ArrayPrefix prefix;
  while (buffer_.is_open() && !splitter.is_complete(buffer_.rest())) {
    if (!TRY(await_more(pacer)) || !buffer_.is_open()) continue;
    // The splitter follows only brackets and strings: whether the bytes have gone wrong beyond repair, the reader
    // tells, which is worth asking when the writer pauses or lags behind. A writer that keeps ahead would have it
    // read again at sizes up to the whole value's, which would cost more than the value's one read.
    const InputSource::Clock::time_point start = buffer_.now();
    if (!prefix.read_on(json_reader_, buffer_.rest())) {
      Result<JsonItem> item = json_reader_.read_at(buffer_.rest(), 0);
      if (!item && !item.error().is_cut_short()) return json_item(std::move(item));
    }
    pacer.failed(buffer_.rest().size(), 1, start, buffer_.now());
  }
  return json_item(prefix.read(json_reader_, buffer_.rest()));
}

std::unexpected<std::string> OpenedInput::located_error(const DataError& error) const {
  return std::unexpected(
      DataError(error.kind(), error.message(), buffer_.offset() + error.position().value_or(0)).text());
}

NextValue OpenedInput::next_json(LazyPath lazy_path) {
  if (!TRY(skip_json_space())) return std::nullopt;
  defer_next_large_release();
  while (true) {
    JsonItem item = TRY(read_json_when_complete());
    defer_release_of(item.value);
    const bool is_table = at_first_value_ && is_mmap_table(item.value);
    const std::string_view raw = item.may_hold_keywords ? unread().substr(0, item.next) : std::string_view{};
    Fallible<Value> value = is_table ? Value() : decode_json(std::move(item.value), raw);
    if (!pages_held()) continue;
    if (is_table) return whole_document(lazy_path);
    note_value_size(item.next);
    newlines_before_value_end_ = newlines_consumed_ + item.newlines_before_end;
    newlines_consumed_ += item.newlines;
    buffer_.consume(item.next);
    return value;
  }
}

// Only reading tells where a binary value ends, so one that the bytes so far cut short is tried again when more are
// there. Any other error stands however the input goes on.
NextValue OpenedInput::next_binary(LazyPath lazy_path) {
  if (!TRY(skip_no_ops())) return std::nullopt;
  defer_next_large_release();
  while (true) {
    Result<LeadingValue> read = TRY(read_binary_when_complete());
    if (read && mapped_ && !TRY(take_from_pages(*read))) continue;
    if (!read) {
      if (!pages_held()) continue;
      // The reader counts from the first no-op before the value, which may have been dropped since.
      const DataError& error = read.error();
      if (!error.position() || padding_before_value_ == 0) return std::unexpected(error.text());
      return std::unexpected(
          DataError(error.kind(), error.message(), *error.position() + padding_before_value_).text());
    }
    defer_release_of(read->value);
    const bool is_table = at_first_value_ && is_mmap_table(read->value);
    Fallible<Value> value = is_table ? Value() : decode_binary(std::move(read->value), unread().substr(0, read->used));
    if (!pages_held()) continue;
    if (is_table) return whole_document(lazy_path);
    note_value_size(read->used);
    buffer_.consume(read->used);
    return value;
  }
}

// Of a regular file, only the pages that the reader touches are read: of a JSON-Mmap document, the table and the ranges
// that it points to. What another program cuts from the file meanwhile is read again as a pipe would bring it.
NextValue OpenedInput::whole_document(LazyPath lazy_path) {
  done_ = true;
  // Below this, reading a file costs less than mapping it.
  if ((mapped_ = buffer_.map_file(LARGE_BUFFER_BYTES))) {
    NextValue value = read_document(as_bytes(unread()), lazy_path);
    if (!mapped_->was_cut()) return value;
    mapped_.reset();
  }
  TRY(buffer_.fill_to_end());
  return read_document(as_bytes(buffer_.rest()), lazy_path);
}

NextValue OpenedInput::read_document(Bytes bytes, LazyPath lazy_path) {
  defer_next_large_release();
  const ReadOptions options{.use_mmap = true, .format = format_, .decode_jdata = options_.decode_jdata};
  Value value;
  if (lazy_path.empty()) {
    value = TRY(explained(read_value(bytes, options)));
  } else {
    MemberOrWhole read = TRY(explained(read_member_or_whole(bytes, render_static_path(lazy_path), options)));
    if (read.document_start > 0) end_lines_at(as_text(bytes), read.document_start);
    value = rebuild_skeleton(lazy_path.first(std::min(read.steps, lazy_path.size())), std::move(read.value));
  }
  defer_release_of(value);
  return value;
}

// Of a document that was read for one member through its table, the line feeds in it would take reading all of it to
// find, so only those before it and the one that may end the input are looked for.
void OpenedInput::end_lines_at(std::string_view rest, size_t document_start) {
  const std::string_view before = rest.substr(0, rest.find_first_not_of(JSON_SPACE, document_start));
  newlines_consumed_ += before.contains('\n') || rest.ends_with('\n');
  lines_end_at_document_ = true;
}

Fallible<Result<LeadingValue>> OpenedInput::read_binary_when_complete() {
  if (buffer_.is_regular_file()) {
    while (buffer_.is_open()) {
      if (expects_large_value() && map_value()) {
        Result<LeadingValue> read = read_binary_value();
        if (read || !read.error().is_cut_short()) return read;
        mapped_.reset();
        continue;
      }
      TRY(read_ahead());
      Result<LeadingValue> read = read_binary_value();
      if (read || !read.error().is_cut_short() || !buffer_.is_open()) return read;
      const size_t rest = buffer_.rest().size();
      note_value_size(std::max(saturating_mul(rest, 2), saturating_add(rest, read.error().bytes_needed())));
    }
    return read_binary_value();
  }
  ArrivalPacer pacer(0);
  Result<LeadingValue> read = read_binary_value();
  if (read || !read.error().is_cut_short() || !buffer_.is_open()) return read;
  note_untimed_failure(pacer, read.error().bytes_needed());
  if (std::optional<Result<LeadingValue>> split = TRY(read_binary_when_split(pacer))) return *std::move(split);
  while (true) {
    while (!TRY(await_more(pacer))) {
    }
    const InputSource::Clock::time_point start = buffer_.now();
    Result<LeadingValue> read = read_binary_value();
    if (read || !read.error().is_cut_short() || !buffer_.is_open()) return read;
    pacer.failed(buffer_.rest().size(), read.error().bytes_needed(), start, buffer_.now());
  }
}

// The splitter tells when the value has come, so that it is read again only then, and when the writer pauses, for an
// error that no byte can mend and that the splitter does not look for. What the splitter leaves to the reader and the
// reader still finds cut short is left to the pacer.
Fallible<std::optional<Result<LeadingValue>>> OpenedInput::read_binary_when_split(ArrivalPacer& pacer) {
  const BinarySplitter::Syntax syntax = format_ == DataFormat::Msgpack  ? BinarySplitter::Syntax::Msgpack
                                        : format_ == DataFormat::Ubjson ? BinarySplitter::Syntax::Ubjson
                                                                        : BinarySplitter::Syntax::Bjdata;
  BinarySplitter splitter(syntax, BjdataReadOptions{}.max_depth);
  while (true) {
    // Another attempt can tell more only with the bytes that the last one asked for.
    if (const size_t size = buffer_.rest().size(); size < pacer.minimum()) TRY(buffer_.fill(pacer.minimum() - size));
    while (buffer_.is_open() && !splitter.is_complete(as_bytes(buffer_.rest())) &&
           buffer_.can_read_within(pacer.pause_ms())) {
      TRY(buffer_.fill(splitter.bytes_needed(as_bytes(buffer_.rest()))));
    }
    const InputSource::Clock::time_point start = buffer_.now();
    Result<LeadingValue> read = read_binary_value();
    if (read || !read.error().is_cut_short() || !buffer_.is_open()) return read;
    pacer.failed(buffer_.rest().size(), read.error().bytes_needed(), start, buffer_.now());
    if (splitter.is_complete(as_bytes(buffer_.rest()))) return std::nullopt;
  }
}

// Of a stream of small values, nearly every first attempt succeeds, and reading the clock for each would cost more than
// many of them: the first counts as free, which only makes the next attempt come a little sooner.
void OpenedInput::note_untimed_failure(ArrivalPacer& pacer, uint64_t bytes_needed) const {
  const InputSource::Clock::time_point now = buffer_.now();
  pacer.failed(buffer_.rest().size(), bytes_needed, now, now);
}

Fallible<bool> OpenedInput::await_more(ArrivalPacer& pacer) {
  const size_t size = buffer_.rest().size();
  if (size < pacer.minimum()) {
    TRY(buffer_.fill(pacer.minimum() - size));
  } else if (buffer_.can_read_within(pacer.pause_ms())) {
    TRY(buffer_.fill());
  } else {
    return true;
  }
  const bool caught_up = buffer_.rest().size() - size < FULL_READ_BYTES;
  return !buffer_.is_open() || pacer.is_due(buffer_.rest().size(), caught_up, buffer_.now());
}

// A regular file is read in large steps, and ahead of the value by twice the size of the values before it; its first
// value, whose size nothing tells yet, is read with the whole of a small file, or from the pages of a large one.
Fallible<void> OpenedInput::read_ahead() {
  const size_t rest = buffer_.rest().size();
  if (expected_value_bytes_ == 0) {
    return buffer_.fill(std::min<uint64_t>(buffer_.unread_file_bytes(), WHOLE_READ_BYTES) + 1);
  }
  const size_t wanted = saturating_add(saturating_mul(expected_value_bytes_, 2), READ_AHEAD_SLACK);
  if (rest >= wanted) return {};
  // A file that has grown since it was opened is read on in steps.
  const uint64_t ahead =
      std::min<uint64_t>(std::max(FILE_STEP_BYTES, saturating_mul(wanted, 2)) - rest, buffer_.unread_file_bytes() + 1);
  return buffer_.fill(ahead);
}

// Bytes that were read ahead are read again from the buffer rather than from the pages.
bool OpenedInput::expects_large_value() const {
  const size_t rest = buffer_.rest().size();
  if (expected_value_bytes_ == 0) return rest + buffer_.unread_file_bytes() > WHOLE_READ_BYTES;
  return expected_value_bytes_ >= LARGE_VALUE_BYTES && rest < expected_value_bytes_;
}

// A value of a regular file that is expected to be large is read from the file's pages, which saves copying it into
// memory that must first be cleared for it. This is tried once a value.
bool OpenedInput::map_value() {
  if (tried_mapping_) return false;
  tried_mapping_ = true;
  mapped_ = buffer_.map_file(LARGE_VALUE_BYTES);
  return mapped_ != nullptr;
}

// What was read of a file's pages is thrown away if another program cut them off meanwhile; the value is then read
// again from the buffer, as a pipe would bring it. So this is asked after the last look at the pages.
bool OpenedInput::mapped_pages_held() {
  if (!mapped_->was_cut()) return true;
  mapped_.reset();
  return false;
}

Result<LeadingValue> OpenedInput::read_binary_value() {
  if (msgpack_reader_) return msgpack_reader_->read_one(as_bytes(unread()));
  copied_arrays_.clear();
  // A large typed array, or a compressed payload, is left where it lies rather than copied, for `take_from_pages` to
  // settle if those are the file's pages.
  InputBuffer::Lending lending = mapped_ ? InputBuffer::Lending{.store = std::make_shared<const ByteBuffer>(),
                                                                .min_bytes = InputBuffer::MIN_LENT_BYTES}
                                         : buffer_.lend();
  const BjdataReadOptions options{.shared_input = std::move(lending.store),
                                  .ubjson = format_ == DataFormat::Ubjson,
                                  .borrow_payloads = true,
                                  .min_borrowed_bytes = lending.min_bytes};
  return bjdata_read_one(as_bytes(unread()), options, &copied_arrays_);
}

// Another program may change the file's pages, which no value may keep. A BJData value that is mostly typed arrays or
// payloads, which would then be copied beside those pages, is read again into the buffer, where they may keep the
// bytes; any other keeps copies of the few that it has.
Fallible<bool> OpenedInput::take_from_pages(LeadingValue& read) {
  uint64_t viewed = 0;
  for (const NdArray* array : copied_arrays_) {
    if (const SharedView* view = array->storage.shared_view()) viewed += view->bytes.size();
  }
  copied_arrays_.clear();
  if (viewed == 0) return true;
  if (viewed < read.used / 2) {
    read.value = detach_shared_views(std::move(read.value));
    return true;
  }
  const uint64_t used = read.used;
  read.value = Value();
  mapped_.reset();
  // Bytes read ahead may already hold the value.
  TRY(buffer_.fill(saturating_sub(used, buffer_.rest().size())));
  return false;
}

std::string_view OpenedInput::unread() const {
  if (!mapped_) return buffer_.rest();
  const std::string_view file = as_text(mapped_->bytes());
  return file.substr(std::min<uint64_t>(buffer_.offset(), file.size()));
}

Fallible<Value> OpenedInput::decode_binary(Value value, std::string_view raw) const {
  if (!msgpack_reader_ || msgpack_reader_->typed_lists().empty()) {
    return decode_jdata(std::move(value), raw, copied_arrays_);
  }
  return decode_typed_lists(std::move(value), raw, msgpack_reader_->typed_lists());
}

Fallible<Value> OpenedInput::decode_json(Value value, std::string_view raw) const {
  if (json_reader_.typed_lists().empty()) return decode_jdata(std::move(value), raw);
  return decode_typed_lists(std::move(value), raw, json_reader_.typed_lists());
}

// The reader has stored the lists of annotations as typed arrays. Where the decode cannot take them as they are, or
// would not run at all, the value is read again as it stands.
Fallible<Value> OpenedInput::decode_typed_lists(Value value, std::string_view raw,
                                                std::span<NdArray* const> typed_lists) const {
  if (!options_.only_with_keywords || may_hold_jdata(raw, !is_binary_format(format_))) {
    if (std::optional<Value> decoded = jdata_decode_typed_lists(std::move(value), typed_lists)) {
      return *std::move(decoded);
    }
  }
  value = Value();
  const Bytes bytes = as_bytes(raw);
  Value plain = format_ == DataFormat::Msgpack
                    ? TRY(explained(msgpack_read_one(bytes))).value
                    : TRY(explained(json_read_value_at(bytes, raw.size(), 0, FAITHFUL_JSON))).value;
  return decode_jdata(std::move(plain), raw);
}

Fallible<Value> OpenedInput::decode_jdata(Value value, std::string_view raw,
                                          std::span<NdArray* const> copied_arrays) const {
  // Only containers and strings can change, and a typed array's payload need not be scanned for keywords.
  if (!options_.decode_jdata || !(value.is_array() || value.is_object() || value.is_string())) return value;
  if (options_.only_with_keywords && !may_hold_jdata(raw, !is_binary_format(format_))) return value;
  return explained(jdata_decode_taking(std::move(value), copied_arrays));
}

}  // namespace zop
