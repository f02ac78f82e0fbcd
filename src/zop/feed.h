#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/function_ref.h"
#include "zop-core/val/events.h"
#include "zop/input.h"
#include "zop/options.h"

namespace zop {

/// The values of a list of files, one file after the other. A file that cannot be opened is reported and skipped.
class InputFeed {
 public:
  /// Opens the input that a path names.
  using Opener = std::function<Fallible<InputBuffer>(const std::string& path)>;

  /// `paths` must outlive the feed.
  InputFeed(
      std::span<const std::string> paths, const RunSettings& settings,
      Opener open = [](const std::string& path) { return InputBuffer::open(path); });

  /// After an error, it goes on with the next file.
  NextValue next_value(LazyPath lazy_path = {});

  /// All that is left as one value: an array or, of raw input, one string.
  Fallible<Value> slurp();

  // These describe the input that the last value or error came from.
  const std::string& name() const { return name_; }
  DataFormat format() const { return format_; }

  // These describe the input that is open or, if none is, the last that was.
  uint64_t line_number() { return input_ ? input_->line_number() : closed_line_number_; }
  std::optional<std::string> location() { return input_ ? input_->location() : closed_location_; }

  /// Of the input that the last value or error came from, even if that has been closed since.
  uint64_t line_number_of_last_item() { return gave_last_item_ ? input_->line_number() : last_item_line_number_; }

  /// Says something of the last value or error, given where that stands.
  using Report = std::function<void(const std::optional<std::string>& location)>;
  /// Gives `report` the location of the last value or error, after every report before it. The line of a value that
  /// is still arriving is known once the line feed after it comes; meanwhile, the values after it on that line are read
  /// as usual, and the report waits, rather than their bytes.
  void report_at_location(Report report);
  /// Gives the reports that wait their locations now, reading on to the line feeds they wait for.
  void settle_reports();

  bool has_skipped_a_file() const { return has_skipped_a_file_; }

  /// Whether the last value was a further event of the value before it: nothing has been read since, and all the
  /// above still holds.
  bool continues_value() const { return continues_value_; }

 private:
  /// Opens the first of `paths_`, and takes it off that list.
  std::optional<InputBuffer> open_next_input();
  NextValue next_whole_value(LazyPath lazy_path = {});
  NextValue next_event();
  Fallible<Value> slurp_text();
  /// All that is left of `input`, after `text`.
  static Fallible<void> append_all(InputBuffer& input, String& text);
  /// Gives the waiting reports whose locations the bytes read so far tell.
  void give_known_locations();
  /// The same, reading nothing, as before the input waits for its writer: a line feed that has come ends the wait of
  /// the reports on its line, whatever the bytes after it are.
  void give_arrived_locations();
  /// Gives the waiting reports in turn as long as `locate` tells the location of each.
  void give_reports_while_located(FunctionRef<std::optional<std::string>(uint64_t)> locate);
  void give_first_report(const std::optional<std::string>& location);

  std::span<const std::string> paths_;
  Opener open_;
  InputOptions options_;
  std::optional<OpenedInput> input_;
  bool streams_events_ = false;  ///< with --stream
  /// The events of the last value, made as they are asked for, so that the first needs only the value itself.
  std::optional<EventWalker> events_;
  bool continues_value_ = false;

  std::string name_;
  DataFormat format_ = DataFormat::Json;
  uint64_t closed_line_number_ = 0;
  std::optional<std::string> closed_location_;
  bool has_skipped_a_file_ = false;
  bool gave_last_item_ = false;  ///< whether the open input gave the last value or error
  uint64_t last_item_line_number_ = 0;

  struct WaitingReport {
    uint64_t mark;  ///< of the open input's value, as `OpenedInput::newlines_before_value_end` gave it
    Report report;
  };
  std::deque<WaitingReport> waiting_reports_;
};

}  // namespace zop
