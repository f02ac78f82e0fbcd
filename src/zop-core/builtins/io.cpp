// The natives through which a filter reaches beyond its input.
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/utf8.h"
#include "zop-core/builtins/environment.h"
#include "zop-core/builtins/table.h"
#include "zop-core/fmt/printer.h"
#include "zop-core/val/scalar.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

Value lossy_string(std::string_view text) { return lossy_text(String(text)); }

// Has three results that callers must tell apart: an error if the callback failed, no output at
// the end of the inputs, or the next value. Having no callback counts as the end.
Outcome next_input(EvalContext& context) {
  if (!context.input_callback) return NO_OUTPUT;
  auto next = with_roomy_stack([&] { return context.input_callback(); });
  if (!next) return eval_error("{}", next.error());
  if (!*next) return NO_OUTPUT;
  return plain_output(std::move(**next));
}

Outcome input(const NativeCall& call, Output, const Stream&) {
  Outcome next = next_input(call.context);
  // A failed read is passed on as it is. Only a read that succeeded without a value becomes this
  // error, so `input` fails where `inputs` just stops.
  if (next && !*next) return eval_error("No more inputs");
  return next;
}

Outcome inputs(const NativeCall& call, Output input, const Stream& out) {
  // Drops the input before the loop, so that its value is not held while all the others stream
  // past.
  input = {};
  while (std::optional<Output> next = TRY(next_input(call.context))) TRY(out.put(std::move(*next)));
  return NO_OUTPUT;
}

// Hands back the whole output, path included, so it can stand inside a path expression.
Outcome debug(const NativeCall& call, Output input, const Stream&) {
  call.context.error_writer(fmt::format("[\"DEBUG:\",{}]\n", value_to_json(input.value)));
  return input;
}

// Writes the bare JSON, with neither the label nor the newline that `debug` adds.
Outcome standard_error(const NativeCall& call, Output input, const Stream&) {
  call.context.error_writer(value_to_json(input.value));
  return input;
}

EvalResult<Value> input_filename(const NativeCall& call, Value) {
  return call.context.input_name ? lossy_string(*call.context.input_name) : Value();
}

// Asks the callback at each call, so the number follows the reading. It is 0 if there is no
// callback.
EvalResult<Value> input_line_number(const NativeCall& call, Value) {
  return count_value(call.context.input_line ? call.context.input_line() : 0);
}

EvalResult<Value> input_format(const NativeCall& call, Value) { return string_from_str(call.context.input_format); }

EvalResult<Value> environment(Value) { return environment_object(); }

// An origin set in the context wins. The working directory is only the fallback, and if getcwd
// fails, as it does for a path longer than the buffer, the result is an empty Value.
EvalResult<Value> get_prog_origin(const NativeCall& call, Value) {
  if (call.context.prog_origin) return lossy_string(*call.context.prog_origin);
  char directory[PATH_MAX];
  return getcwd(directory, sizeof directory) ? lossy_string(directory) : Value();
}

EvalResult<Value> executable_directory(Value) {
  char buffer[PATH_MAX];
  // readlink does not end the text with a NUL, so the view below must be built from the returned
  // length.
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0) return Value();
  const std::string_view path(buffer, static_cast<size_t>(length));
  // Cuts at the last slash but keeps at least one character: "/usr/bin/zop" gives "/usr/bin", and
  // "/zop" gives "/" instead of an empty string.
  return lossy_string(path.substr(0, std::max<size_t>(path.rfind('/'), 1)));
}

// Seconds with their fraction. A clock set before 1970 gives 0, not a negative time.
EvalResult<Value> now(Value) {
  const std::chrono::duration<double> since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return Value::from_f64(std::max(since_epoch.count(), 0.0));
}

}  // namespace

Value environment_object() {
  ObjectMap variables;
  for (char** next = environ; *next; ++next) {
    const std::string_view entry = *next;
    // The search starts at the second character, so a name may itself begin with '='. Only the
    // first '=' found splits the entry: "A=b=c" gives the name A and the value "b=c". An entry
    // without one is skipped.
    const size_t equals = entry.find('=', 1);
    if (equals == entry.npos) continue;
    object_push_entry(variables, lossy_text(String(entry.substr(0, equals))), lossy_string(entry.substr(equals + 1)));
  }
  return variables;
}

NativeTable io_natives() {
  // Entries with an arity are functions that take the NativeCall, and so reach the context or the
  // stream. Those without one take plain values.
  static constexpr Native TABLE[] = {
      {"input", 0, input},
      {"inputs", 0, inputs},
      {"debug", 0, debug},
      {"stderr", 0, standard_error},
      {"input_filename", 0, input_filename},
      {"input_line_number", 0, input_line_number},
      {"input_format", 0, input_format},
      {"$__env", environment},
      {"get_prog_origin", 0, get_prog_origin},
      {"get_zop_origin", executable_directory},
      {"now", now},
  };
  return TABLE;
}

}  // namespace zop
