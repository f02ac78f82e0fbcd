#include "platform/fatal.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/files.h"

namespace zop {

void fatal(std::string_view message) {
  // The writes of every other message, which wait for room on a standard error that was left non-blocking.
  for (const std::string_view part : {std::string_view("zop: internal error: "), message, std::string_view("\n")}) {
    static_cast<void>(write_all(STDERR_FILENO, as_bytes(part)));
  }
  std::abort();
}

}  // namespace zop
