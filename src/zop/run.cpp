#include "zop/run.h"

#include <algorithm>
#include <new>

#include "zop-core/fmt/printer.h"
#include "zop-core/val/scalar.h"
#include "zop/feed.h"
#include "zop/output.h"

namespace zop {
namespace {

constexpr int MAX_EXIT_CODE = 255;

/// One pass of a program over a list of files. While it lasts, `input` and `inputs` draw on its feed too.
class Run {
 public:
  Run(CompiledProgram& program, const RunSettings& settings, std::span<const std::string> paths, int descriptor)
      : program_(program), context_(program.context()), settings_(settings), feed_(paths, settings), sink_(descriptor) {
    context_.input_callback = [this] { return next_input(); };
    context_.input_line = [this] { return feed_.line_number_of_last_item(); };
    // What a filter writes to standard error comes after the messages of the values before.
    context_.error_writer = [this](std::string_view text) {
      feed_.settle_reports();
      write_to_standard_error(text);
    };
  }
  Run(const Run&) = delete;
  ~Run() {
    context_.input_callback = nullptr;
    context_.input_line = nullptr;
    context_.error_writer = write_to_standard_error;
  }

  RunOutcome execute() {
    // Running out of memory, wherever it happens, ends the run like any other error: the outputs made before it are
    // still written. Unwinding has given back what the failed work held, and writing them out needs no memory.
    try {
      process_inputs();
      feed_.settle_reports();
    } catch (const std::bad_alloc&) {
      sink_.drop_unfinished_output();
      settle_reports_if_memory_allows();
      write_to_standard_error("zop: error: out of memory\n");
      outcome_.status = STATUS_RUNTIME_ERROR;
    }
    if (outcome_.succeeded() && feed_.has_skipped_a_file()) outcome_.status = STATUS_USAGE;
    if (!sink_.flush()) outcome_.note_failed_write();
    return outcome_;
  }

 private:
  /// The lazy path is for the main loop alone: a filter may look at any part of what `input` gives it.
  NextValue next_input(LazyPath lazy_path = {}) {
    NextValue value = feed_.next_value(lazy_path);
    if ((!value || *value) && !feed_.continues_value()) describe_input(feed_.name());
    return value;
  }

  void describe_input(const std::string& name) {
    context_.input_name = name;
    context_.input_format = format_name(feed_.format());
  }

  std::string location() { return feed_.location().value_or(context_.input_name.value_or("<unknown>")); }

  void process_inputs() {
    if (settings_.null_input) {
      process_input_value(Value());
    } else if (settings_.slurp) {
      process_slurped_inputs();
    } else {
      process_each_input();
    }
  }

  // Messages that wait for the line feed of their value come before the one that ends the run, as far as the memory
  // that is left allows: what the failed work held has been given back by now.
  void settle_reports_if_memory_allows() {
    try {
      feed_.settle_reports();
    } catch (const std::bad_alloc&) {
    }
  }

  void process_each_input() {
    while (!outcome_.halted && !sink_.has_failed()) {
      NextValue value = next_input(settings_.lazy_path);
      if (!value) return report_bad_input(location(), value.error());
      if (!*value) return;
      process_input_value(**std::move(value));
    }
  }

  void process_slurped_inputs() {
    Fallible<Value> all = feed_.slurp();
    if (!all) return report_bad_input(feed_.name() + ":0", all.error());
    describe_input(input_name(STANDARD_INPUT));
    context_.input_line = [line = feed_.line_number()] { return line; };
    process_input_value(*std::move(all));
  }

  void process_input_value(Value input) {
    const EvalResult<void> result = program_.run(std::move(input), [this](Value value) -> EvalResult<void> {
      write_output(std::move(value));
      // Nothing in a filter can catch a halt.
      if (sink_.has_failed()) return std::unexpected(EvalError::halt(STATUS_RUNTIME_ERROR));
      return {};
    });
    if (result || sink_.has_failed()) return;
    result.error().is_halt() ? halt(result.error()) : report_error(result.error());
  }

  void write_output(Value value) {
    outcome_.last_output_is_true = is_truthy(value);
    sink_.begin_output();
    const Result<void> written = writer_.write(std::move(value), feed_.format());
    sink_.end_output();
    if (!written) {
      feed_.settle_reports();
      eprint_error(written.error().text());
      outcome_.status = STATUS_RUNTIME_ERROR;
    }
  }

  void report_bad_input(std::string_view location, std::string_view message) {
    eprint_line(fmt::format("zop: error (at {}): Cannot parse input: {}", location, message));
    outcome_.status = STATUS_USAGE;
  }

  // The message names the line of the value, which may be known only once more of the input has come.
  void report_error(const EvalError& error) {
    feed_.report_at_location([this, error](const std::optional<std::string>& at) {
      const std::string location = at.value_or(context_.input_name.value_or("<unknown>"));
      if (error.is_break()) {
        eprint_error("break");
      } else if (error.value().is_string()) {
        eprint_line(fmt::format("zop: error (at {}): {}", location, error.value().text()));
      } else {
        eprint_line(fmt::format("zop: error (at {}) (not a string): {}", location, value_to_json(error.value())));
      }
    });
    outcome_.status = STATUS_RUNTIME_ERROR;
  }

  void halt(const EvalError& request) {
    sink_.flush();
    feed_.settle_reports();
    if (const std::optional<Value>& message = request.halt_message()) {
      message->is_string() ? write_to_standard_error(message->text()) : eprint_line(value_to_json(*message));
    }
    outcome_ = {.status = std::clamp(request.exit_code(), 0, MAX_EXIT_CODE), .halted = true};
  }

  CompiledProgram& program_;
  EvalContext& context_;
  const RunSettings& settings_;
  InputFeed feed_;
  Sink sink_;
  OutputWriter writer_{settings_, sink_};
  RunOutcome outcome_;
};

}  // namespace

RunOutcome run_filter_over_inputs(CompiledProgram& program, const RunSettings& settings,
                                  std::span<const std::string> paths, int descriptor) {
  return Run(program, settings, paths, descriptor).execute();
}

}  // namespace zop
