/*
 * Errors are prefixed, then share the plain line path that repairs UTF-8.
 */
#include "zop/messages.h"

#include "platform/utf8.h"
#include "zop-core/eval/context.h"

namespace zop {

void eprint_line(std::string_view line) { write_to_standard_error(utf8_lossy(line) + '\n'); }

// Only the first line of a multi-line message gets the prefix.
void eprint_error(std::string_view message) { eprint_line(fmt::format("zop: error: {}", message)); }

}  // namespace zop
