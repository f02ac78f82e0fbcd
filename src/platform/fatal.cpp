#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace zop {

void fatal(std::string_view message) {
  std::fprintf(stderr, "zop: internal error: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace zop
