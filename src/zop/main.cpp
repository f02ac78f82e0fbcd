#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <new>

#include "platform/pages.h"
#include "zop/in_place.h"
#include "zop/input_buffer.h"
#include "zop/options.h"
#include "zop/output.h"
#include "zop/run.h"
#include "zop/startup.h"
#include "zop/usage.h"

namespace zop {
namespace {

void prepare_process() {
  use_huge_pages_for_heap();
  // A data file that got the number of a closed standard stream would receive what is meant for that stream. Output
  // for a closed standard output would be lost without a word, so its stand-in refuses writes, as the closed
  // descriptor would have.
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) < 0) open("/dev/null", descriptor == STDOUT_FILENO ? O_RDONLY : O_RDWR);
  }
  // A closed pipe ends the program quietly, while a file that outgrows its limit is a failure to write.
  std::signal(SIGPIPE, SIG_DFL);
  std::signal(SIGXFSZ, SIG_IGN);
}

/// Whether the heap gives memory at all. Under a tight limit on the address space it may refuse even its first block,
/// and then the exception that would tell of running out of memory cannot be made either.
bool heap_gives_memory() {
  void* probe = std::malloc(1);
  std::free(probe);
  return probe != nullptr;
}

void report_out_of_memory() { write_to_standard_error("zop: error: out of memory\n"); }

bool is_among_inputs(const std::string& path, std::span<const std::string> inputs) {
  struct stat output;
  if (stat(path.c_str(), &output) != 0 || !S_ISREG(output.st_mode)) return false;
  return std::ranges::any_of(inputs, [&](const std::string& name) {
    struct stat input;
    const int result = name == STANDARD_INPUT ? fstat(STDIN_FILENO, &input) : stat(name.c_str(), &input);
    return result == 0 && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
  });
}

Fallible<File> create_output_file(const std::string& path, std::span<const std::string> inputs) {
  if (is_among_inputs(path, inputs)) return failure("cannot write {}: it is also an input (use --in-place)", path);
  return explained(File::open(path, O_WRONLY | O_CREAT | O_TRUNC), "cannot write", path);
}

int exit_status(const RunOutcome& outcome, const RunSettings& settings) {
  if (!outcome.succeeded() || !settings.exit_status) return outcome.status;
  if (!outcome.last_output_is_true) return STATUS_NO_OUTPUT;
  return *outcome.last_output_is_true ? 0 : STATUS_FALSY_OUTPUT;
}

/// One run over all inputs, into standard output or the -o file.
Fallible<int> filter_inputs(CompiledProgram& program, RunSettings settings, std::vector<std::string> inputs,
                            bool to_terminal) {
  if (to_terminal && run_output_format(settings) != DataFormat::Json && !settings.force_tty) {
    return failure("refusing to write binary output to a terminal (use -o, a pipe, or --force-tty)");
  }
  settings.unbuffered |= to_terminal;
  if (inputs.empty()) inputs.emplace_back(STANDARD_INPUT);
  std::optional<File> file;
  if (settings.output_file) file = TRY(create_output_file(*settings.output_file, inputs));
  RunOutcome outcome = run_filter_over_inputs(program, settings, inputs, file ? file->descriptor() : STDOUT_FILENO);
  if (file && !check_written(file->close())) outcome.note_failed_write();
  return exit_status(outcome, settings);
}

/// Gives the exit status, or the message of a mistake in the command line.
Fallible<int> run_command(std::span<const char* const> command_line) {
  ParsedArgs arguments = TRY(parse_arguments(command_line));
  RunSettings& settings = arguments.settings;
  if (!arguments.reply.empty()) {
    return check_written(write_all(STDOUT_FILENO, as_bytes(arguments.reply))) ? 0 : STATUS_RUNTIME_ERROR;
  }
  if (settings.program_file) arguments.filter = TRY(read_program_file(*settings.program_file));
  if (!arguments.filter) {
    write_to_standard_error(USAGE);
    return STATUS_USAGE;
  }

  const bool to_terminal = !settings.output_file && isatty(STDOUT_FILENO);
  choose_colors(settings, to_terminal);
  CompileResult<CompiledProgram> program = compile_filter(*arguments.filter, arguments);
  if (!program) {
    eprint_error(program.error() + "\nzop: 1 compile error");
    return STATUS_COMPILE_ERROR;
  }
  settings.lazy_path = plan_lazy_path(*arguments.filter, settings);
  return settings.in_place ? rewrite_in_place(*program, settings, arguments.files)
                           : filter_inputs(*program, settings, arguments.files, to_terminal);
}

}  // namespace
}  // namespace zop

int main(int argc, char** argv) {
  zop::prepare_process();
  if (!zop::heap_gives_memory()) {
    zop::report_out_of_memory();
    return zop::STATUS_RUNTIME_ERROR;
  }
  try {
    const zop::Fallible<int> status = zop::run_command({argv + (argc > 0), argv + argc});
    if (!status) zop::eprint_error(status.error());
    return status.value_or(zop::STATUS_USAGE);
  } catch (const std::bad_alloc&) {
    zop::report_out_of_memory();
    return zop::STATUS_RUNTIME_ERROR;
  }
}
