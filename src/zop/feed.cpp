#include "zop/feed.h"

namespace zop {
namespace {

/// Past this many reports that wait, the next one waits with the bytes of its line instead, so that a long line of
/// values that all fail takes no more memory than the line.
constexpr size_t MAX_WAITING_REPORTS = 4096;

}  // namespace

InputFeed::InputFeed(std::span<const std::string> paths, const RunSettings& settings, Opener open)
    : paths_(paths),
      open_(std::move(open)),
      options_{.format = settings.input_format, .raw_lines = settings.raw_input, .decode_jdata = settings.decode_jdata},
      streams_events_(settings.stream) {}

NextValue InputFeed::next_value(LazyPath lazy_path) {
  return streams_events_ ? next_event() : next_whole_value(lazy_path);
}

std::optional<InputBuffer> InputFeed::open_next_input() {
  Fallible<InputBuffer> buffer = open_(std::exchange(paths_, paths_.subspan(1)).front());
  if (buffer) return *std::move(buffer);
  eprint_error(buffer.error());
  has_skipped_a_file_ = true;
  return std::nullopt;
}

NextValue InputFeed::next_whole_value(LazyPath lazy_path) {
  while (input_ || !paths_.empty()) {
    if (!input_) {
      const std::string& path = paths_.front();
      if (std::optional<InputBuffer> buffer = open_next_input()) {
        input_.emplace(path, *std::move(buffer), options_);
        input_->call_before_waiting([this] { give_arrived_locations(); });
      }
      continue;
    }
    if (NextValue value = input_->next(lazy_path); !value || *value) {
      if (!waiting_reports_.empty()) give_known_locations();
      name_ = input_->name();
      format_ = input_->format();
      gave_last_item_ = true;
      return value;
    }
    settle_reports();
    closed_line_number_ = input_->line_number();
    closed_location_ = input_->location();
    if (std::exchange(gave_last_item_, false)) last_item_line_number_ = closed_line_number_;
    input_.reset();
  }
  return std::nullopt;
}

void InputFeed::report_at_location(Report report) {
  if (input_ && waiting_reports_.size() < MAX_WAITING_REPORTS) {
    waiting_reports_.push_back({.mark = input_->newlines_before_value_end(), .report = std::move(report)});
    return give_known_locations();
  }
  settle_reports();
  report(location());
}

void InputFeed::give_known_locations() {
  give_reports_while_located([this](uint64_t mark) { return input_->known_location(mark); });
}

// This runs within a read, which is why it must read nothing itself.
void InputFeed::give_arrived_locations() {
  give_reports_while_located([this](uint64_t mark) { return input_->arrived_location(mark); });
}

void InputFeed::give_reports_while_located(FunctionRef<std::optional<std::string>(uint64_t)> locate) {
  while (!waiting_reports_.empty()) {
    const std::optional<std::string> location = locate(waiting_reports_.front().mark);
    if (!location) return;
    give_first_report(location);
  }
}

void InputFeed::give_first_report(const std::optional<std::string>& location) {
  const Report report = std::move(waiting_reports_.front().report);
  waiting_reports_.pop_front();
  report(location);
}

void InputFeed::settle_reports() {
  while (!waiting_reports_.empty()) give_first_report(input_->location_of(waiting_reports_.front().mark));
}

NextValue InputFeed::next_event() {
  continues_value_ = events_ && !events_->done();
  while (!events_ || events_->done()) {
    std::optional<Value> value = TRY(next_whole_value());
    if (!value) return std::nullopt;
    events_.emplace(*std::move(value));
  }
  return events_->next();
}

Fallible<Value> InputFeed::slurp() {
  if (options_.raw_lines) return slurp_text();
  Array values;
  while (std::optional<Value> value = TRY(next_value())) values.push_back(*std::move(value));
  return Value(std::move(values));
}

Fallible<Value> InputFeed::slurp_text() {
  String text;
  while (!paths_.empty()) {
    name_ = input_name(paths_.front());
    if (std::optional<InputBuffer> buffer = open_next_input()) TRY(append_all(*buffer, text));
  }
  return Value(std::move(text));
}

// A large file is appended from its pages, which spares copying it into the buffer first. What another program cuts off
// meanwhile is thrown away and read again, as a pipe would bring it; what it adds is read after the pages.
Fallible<void> InputFeed::append_all(InputBuffer& input, String& text) {
  if (std::unique_ptr<InputPages> mapped = input.map_file(LARGE_BUFFER_BYTES)) {
    const size_t kept = text.size();
    const std::string_view pages =
        as_text(mapped->bytes()).substr(std::min<uint64_t>(input.offset(), mapped->bytes().size()));
    text.append(pages);
    if (!mapped->was_cut()) {
      input.consume(pages.size());
    } else {
      text = String(text.view().substr(0, kept));
    }
  }
  TRY(input.fill_to_end());
  text.append(input.rest());
  return {};
}

}  // namespace zop
