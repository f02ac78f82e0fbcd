#include "zop/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/utf8.h"
#include "zop/input_buffer.h"
#include "zop/run.h"
#include "zop/sink.h"

namespace zop {
namespace {

/// The path of a replacement that exists and has not taken its file's place, for a signal that ends the program to
/// remove. The handler may look at it at any moment, so it has storage of its own, which is written only while the
/// handler is told to leave it alone.
char unfinished_path[PATH_MAX];
std::atomic<bool> has_unfinished{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void note_unfinished(std::string_view path) {
  has_unfinished = false;
  if (path.size() >= sizeof unfinished_path) return;  // no such path can be opened
  path.copy(unfinished_path, path.size());
  unfinished_path[path.size()] = '\0';
  has_unfinished = true;
}

void forget_unfinished() { has_unfinished = false; }

void remove_unfinished_and_end(int signal) {
  if (has_unfinished) unlink(unfinished_path);
  // The signal's own action came back as the handler was entered, and ends the program once the handler returns.
  raise(signal);
}

/// Removes the replacement on the signals that would end the program while it is written. One that the caller has
/// ignored stays ignored.
void remove_unfinished_on_signals() {
  constexpr std::array SIGNALS{SIGHUP, SIGINT, SIGPIPE, SIGTERM};
  struct sigaction action{};
  action.sa_handler = remove_unfinished_and_end;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : SIGNALS) sigaddset(&action.sa_mask, signal);
  for (const int signal : SIGNALS) {
    struct sigaction current{};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) sigaction(signal, &action, nullptr);
  }
}

/// The new content of a file, which stays private and beside it until it is complete. It is removed unless it has
/// taken the file's place, also when a signal ends the program.
class Replacement {
 public:
  explicit Replacement(const std::string& target) : target_(target), path_(temporary_path(target, SIZE_MAX)) {}
  Replacement(const Replacement&) = delete;
  ~Replacement() {
    if (exists_) unlink(path_.c_str());
    forget_unfinished();
  }

  /// Gives the descriptor to write to.
  Fallible<int> create() {
    IoResult<File> file = open_new();
    if (!file && file.error().code == ENAMETOOLONG && fit_folder_limit()) file = open_new();
    file_ = TRY(explained(std::move(file), "cannot write", path_));
    exists_ = true;
    return file_->descriptor();
  }

  /// Takes on the target's owner, group and permissions as far as the process may, and sees the content safely onto
  /// the disk.
  IoResult<void> finish() {
    if (struct stat status; stat(target_.c_str(), &status) == 0) take_attributes(status);
    // Some file systems have no way to synchronise.
    if (fsync(file_->descriptor()) != 0 && errno != EINVAL) return last_io_error();
    return file_->close();
  }

  IoResult<void> replace_target() {
    if (std::rename(path_.c_str(), target_.c_str()) != 0) return last_io_error();
    exists_ = false;
    forget_unfinished();
    return {};
  }

 private:
  /// A leftover of the same name, above all a symbolic link, is never opened. The path is noted before the file can
  /// exist, so that no moment goes without it.
  IoResult<File> open_new() {
    unlink(path_.c_str());
    note_unfinished(path_);
    IoResult<File> file = File::open(path_, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (!file) forget_unfinished();
    return file;
  }

  /// Cuts the name short to what its folder allows; tells whether that changed it.
  bool fit_folder_limit() {
    const std::string folder = path_.substr(0, path_.rfind('/') + 1);
    const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    std::string shorter = temporary_path(target_, limit > 0 ? static_cast<size_t>(limit) : NAME_MAX);
    if (shorter == path_) return false;
    path_ = std::move(shorter);
    return true;
  }

  /// A change of owner clears the set-user-ID and set-group-ID bits, so the permissions come after it. One who may
  /// not give the file away may still be able to keep its group.
  void take_attributes(const struct stat& target) const {
    const int descriptor = file_->descriptor();
    if (fchown(descriptor, target.st_uid, target.st_gid) != 0) {
      fchown(descriptor, static_cast<uid_t>(-1), target.st_gid);
    }
    fchmod(descriptor, target.st_mode & ALLPERMS);
  }

  /// "." + the file's name + ".zop-" + the process id, beside the file. A name that would make it longer than
  /// `name_max` bytes is cut short at a character, before the suffix that keeps it this process's own, and never so
  /// that it becomes the file's own name.
  static std::string temporary_path(std::string_view target, size_t name_max) {
    const size_t slash = target.rfind('/') + 1;
    const std::string_view name = target.substr(slash);
    const std::string suffix = fmt::format(".zop-{}", getpid());
    std::string kept = utf8_lossy(name);
    if (const size_t room = name_max - std::min(name_max, suffix.size() + 1); kept.size() > room) {
      kept.resize(character_start(kept, room));
      if (!kept.empty() && fmt::format(".{}{}", kept, suffix) == name) {
        kept.resize(character_start(kept, kept.size() - 1));
      }
    }
    return fmt::format("{}.{}{}", slash > 0 ? target.substr(0, slash) : "./", kept, suffix);
  }

  /// The start of the character that holds byte `at` of valid UTF-8 text, or its end.
  static size_t character_start(std::string_view text, size_t at) {
    while (at > 0 && at < text.size() && is_continuation_byte(text[at])) --at;
    return at;
  }

  const std::string& target_;
  std::string path_;
  std::optional<File> file_;
  bool exists_ = false;
};

/// As in /proc/PID/fd, /proc/PID/task/TID/fd or /dev/fd, which hold links to whatever a process has open.
bool is_descriptor_folder(std::string_view folder) {
  if (folder == "/dev/fd") return true;
  if (!folder.starts_with("/proc/") || !folder.ends_with("/fd") || folder.size() <= 9) return false;
  const std::string_view owner = folder.substr(6, folder.size() - 9);  // a process, or a task of one
  const size_t slash = owner.find('/');
  if (slash == std::string_view::npos) return true;
  const std::string_view task = owner.substr(slash);
  return task.starts_with("/task/") && task.find('/', 6) == std::string_view::npos;
}

/// Whether a folder on the way to `path`, or to where a link leads, holds links to descriptors.
bool leads_through_descriptor_link(std::string path) {
  constexpr int MAX_LINKS = 40;                      // as many as the system follows
  if (!path.starts_with('/')) path.insert(0, "./");  // the working folder is on the way too
  for (int links = 0; links < MAX_LINKS; ++links) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      char resolved[PATH_MAX];
      if (realpath(path.substr(0, slash).c_str(), resolved) && is_descriptor_folder(resolved)) return true;
    }
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) return false;
    const std::string_view link(target, static_cast<size_t>(length));
    path = link.starts_with('/') ? std::string(link) : fmt::format("{}/{}", path.substr(0, path.rfind('/')), link);
  }
  return false;
}

/// What a file's status says of it: which file a name leads to, as long as that file keeps the name, and how far and
/// when it was last written. A program that writes to the file moves both its times on, and only the modification time
/// can be set back.
struct FileState {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  timespec changed;

  explicit FileState(const struct stat& status)
      : device(status.st_dev),
        inode(status.st_ino),
        size(status.st_size),
        modified(status.st_mtim),
        changed(status.st_ctim) {}

  bool is_same_file(const FileState& other) const { return device == other.device && inode == other.inode; }
  bool is_unchanged_since(const FileState& other) const {
    return is_same_file(other) && size == other.size && same_time(modified, other.modified) &&
           same_time(changed, other.changed);
  }

 private:
  static bool same_time(timespec a, timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
};

/// Only a regular file is replaced: renaming over a device, a pipe or a socket would leave a plain file in its place,
/// and reading a pipe would wait for a writer. A name that leads through a folder of descriptors, as /dev/stdin does,
/// is no file of its own either. The file is looked at, not opened, before anything is made. A name that leads nowhere
/// is left for the run to report, as any input that cannot be opened, and has no state.
Fallible<std::optional<FileState>> check_replaceable(const std::string& path) {
  struct stat status;
  const bool exists = stat(path.c_str(), &status) == 0;
  if ((exists && !S_ISREG(status.st_mode)) || leads_through_descriptor_link(path)) {
    return failure("cannot replace {}: not a regular file", path);
  }
  if (!exists) return std::nullopt;
  return FileState(status);
}

/// While the filter ran, another program may have put a file of its own under the name, removed the one that was
/// read, or written to it where it is: its work is kept. Asked just before the rename, so that only a change in between
/// goes unseen.
Fallible<void> check_unchanged(const std::string& path, const std::optional<FileState>& read) {
  const std::optional<FileState> now = TRY(check_replaceable(path));
  if (!now && !read) return {};
  if (now && read && now->is_unchanged_since(*read)) return {};
  const char* const change = !now ? "removed" : read && now->is_same_file(*read) ? "changed" : "replaced";
  return failure("cannot replace {}: it was {} while it was read", path, change);
}

/// Reports why a file is not rewritten.
RunOutcome refuse(std::string_view message) {
  eprint_error(message);
  return {.status = STATUS_USAGE};
}

/// Runs the filter on the file into its replacement, which is then complete if the run succeeds.
RunOutcome write_replacement(CompiledProgram& program, const RunSettings& settings, const std::string& path,
                             Replacement& replacement) {
  const Fallible<int> descriptor = replacement.create();
  if (!descriptor) return refuse(descriptor.error());
  RunOutcome outcome = run_filter_over_inputs(program, settings, {&path, 1}, *descriptor);
  if (outcome.succeeded() && !check_written(replacement.finish())) outcome.note_failed_write();
  return outcome;
}

/// Puts the complete replacement in the file's place, unless another program has had the file meanwhile. A rename
/// that is refused leaves the file as it was.
Fallible<void> take_place(const std::string& path, const std::optional<FileState>& read, Replacement& replacement) {
  TRY(check_unchanged(path, read));
  return explained(replacement.replace_target(), "cannot replace", path);
}

RunOutcome rewrite_file(CompiledProgram& program, const RunSettings& settings, const std::string& path) {
  const Fallible<std::optional<FileState>> read = check_replaceable(path);
  if (!read) return refuse(read.error());
  Replacement replacement(path);
  RunOutcome outcome = write_replacement(program, settings, path, replacement);
  if (outcome.succeeded()) {
    if (const Fallible<void> replaced = take_place(path, *read, replacement); !replaced) {
      outcome = refuse(replaced.error());
    }
  }
  if (!outcome.succeeded()) eprint_line(fmt::format("zop: {} left unchanged", path));
  return outcome;
}

}  // namespace

Fallible<int> rewrite_in_place(CompiledProgram& program, RunSettings settings, std::span<const std::string> paths) {
  if (paths.empty() || settings.output_file || settings.null_input) {
    return failure("--in-place needs FILE arguments, and not -n or -o");
  }
  settings.keep_format |= !settings.output_format;
  settings.print.color = false;
  remove_unfinished_on_signals();
  int status = 0;
  for (const std::string& path : paths) {
    if (path == STANDARD_INPUT) return failure("--in-place needs file arguments");
    const RunOutcome outcome = rewrite_file(program, settings, path);
    if (outcome.halted) return outcome.status;
    status = std::max(status, outcome.status);
  }
  return status;
}

}  // namespace zop
