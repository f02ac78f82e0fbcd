#include "zop-core/eval/context.h"

#include <unistd.h>

#include "platform/files.h"

namespace zop {

// A filter goes on even if nobody is there to read its messages.
void write_to_standard_error(std::string_view text) { static_cast<void>(write_all(STDERR_FILENO, as_bytes(text))); }

}  // namespace zop
