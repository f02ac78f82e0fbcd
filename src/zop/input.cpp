#include "zop/input.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/utf8.h"
#include "vemk/api/read.h"
#include "vemk/jdata/jdata.h"
#include "vemk/value/release.h"
#include "zop-core/jsonpath/plan.h"
#include "zop/splitter.h"

namespace zop {
namespace {

DataFormat choose_format(std::string_view path, std::string_view first_bytes, const InputOptions& options) {
  if (options.raw_lines) return DataFormat::Json;
  const DataFormat named = options.format != DataFormat::Auto ? options.format : format_from_extension(path);
  return named != DataFormat::Auto ? named : sniff_format(as_bytes(first_bytes));
}

/// Unlike a number or a word, such a value cannot go on in bytes that are still to come.
bool has_closing_byte(std::string_view text) {
  return text.front() == '{' || text.front() == '[' || text.front() == '"';
}

}  // namespace

OpenedInput::OpenedInput(const std::string& path, InputBuffer buffer, const InputOptions& options)
    : name_(input_name(path)),
      buffer_(std::move(buffer)),
      options_(options),
      format_(choose_format(path, buffer_.rest(), options)) {
  if (format_ == DataFormat::Json && !options.raw_lines) buffer_.consume(byte_order_mark_length(buffer_.rest()));
  // Nearly every table shows at a glance, and then need not be parsed as a value first.
  starts_with_table_ = !options.raw_lines && can_have_mmap_table(format_) &&
                       starts_with_mmap_table(as_bytes(buffer_.rest()), mmap_encoding(format_));
  if (format_ == DataFormat::Msgpack) {
    msgpack_reader_ = std::make_unique<MsgpackReader>(BjdataReadOptions{}, options.decode_jdata);
  }
}

NextValue OpenedInput::next(LazyPath lazy_path) {
  if (options_.raw_lines) return next_line();
  if (done_) return std::nullopt;
  NextValue value = next_in_format(lazy_path);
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
  return newlines_before_value_end_ + (newlines_consumed_ > newlines_before_value_end_ || buffer_.has_newline());
}

std::string OpenedInput::location() {
  return is_binary_format(format_) ? name_ : fmt::format("{}:{}", name_, line_number());
}

NextValue OpenedInput::next_line() {
  buffer_.keep_window();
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

// Nearly every value of a stream lies whole in the buffer, so the splitter's pass is saved for those that may not.
Fallible<JsonItem> OpenedInput::read_json_when_complete() {
  if (buffer_.is_open() && has_closing_byte(buffer_.rest())) {
    if (Result<JsonItem> item = json_reader_.read_at(buffer_.rest(), 0)) return *std::move(item);
  }
  for (JsonSplitter splitter; buffer_.is_open() && !splitter.is_complete(buffer_.rest());) TRY(buffer_.fill());
  Result<JsonItem> item = json_reader_.read_at(buffer_.rest(), 0);
  if (item) return *std::move(item);
  const DataError& error = item.error();
  return std::unexpected(
      DataError(error.kind(), error.message(), buffer_.offset() + error.position().value_or(0)).text());
}

NextValue OpenedInput::next_json(LazyPath lazy_path) {
  buffer_.keep_window();
  if (!TRY(skip_json_space())) return std::nullopt;
  defer_next_large_release();
  JsonItem item = TRY(read_json_when_complete());
  defer_release_of(item.value);
  if (at_first_value_ && is_mmap_table(item.value)) return whole_document(lazy_path);
  newlines_before_value_end_ = newlines_consumed_ + item.newlines_before_end;
  newlines_consumed_ += item.newlines;
  const std::string_view raw = item.may_hold_keywords ? buffer_.rest().substr(0, item.next) : std::string_view{};
  Fallible<Value> value = decode_json(std::move(item.value), raw);
  buffer_.consume(item.next);
  return value;
}

// Only reading tells where a binary value ends, so one that fails is tried again when more bytes are there.
NextValue OpenedInput::next_binary(LazyPath lazy_path) {
  buffer_.keep_window();
  const std::string_view padding = format_ == DataFormat::Msgpack ? "" : "N";
  while (buffer_.rest().find_first_not_of(padding) == std::string_view::npos) {
    if (!buffer_.is_open()) return std::nullopt;
    TRY(buffer_.fill_for_retry());
  }
  defer_next_large_release();
  while (true) {
    Result<LeadingValue> read = read_binary_value();
    if (read) {
      defer_release_of(read->value);
      if (at_first_value_ && is_mmap_table(read->value)) return whole_document(lazy_path);
      Fallible<Value> value = decode_binary(std::move(read->value), buffer_.rest().substr(0, read->used));
      buffer_.consume(read->used);
      return value;
    }
    if (!buffer_.is_open()) return std::unexpected(read.error().text());
    TRY(buffer_.fill_for_retry());
  }
}

NextValue OpenedInput::whole_document(LazyPath lazy_path) {
  done_ = true;
  TRY(buffer_.fill_to_end());
  defer_next_large_release();
  const Bytes bytes = as_bytes(buffer_.rest());
  const ReadOptions options{.use_mmap = true, .format = format_, .decode_jdata = options_.decode_jdata};
  Value value;
  if (lazy_path.empty()) {
    value = TRY(explained(read_value(bytes, options)));
  } else {
    MemberOrWhole read = TRY(explained(read_member_or_whole(bytes, render_static_path(lazy_path), options)));
    value = read.is_member ? rebuild_skeleton(lazy_path, std::move(read.value)) : std::move(read.value);
  }
  defer_release_of(value);
  return value;
}

Result<LeadingValue> OpenedInput::read_binary_value() {
  if (msgpack_reader_) return msgpack_reader_->read_one(as_bytes(buffer_.rest()));
  copied_arrays_.clear();
  // A large typed array, or a compressed payload, is left where it lies rather than copied.
  InputBuffer::Lending lending = buffer_.lend();
  const BjdataReadOptions options{.shared_input = std::move(lending.store),
                                  .ubjson = format_ == DataFormat::Ubjson,
                                  .borrow_payloads = true,
                                  .min_borrowed_bytes = lending.min_bytes};
  return bjdata_read_one(as_bytes(buffer_.rest()), options, &copied_arrays_);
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
