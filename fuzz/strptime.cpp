// A format, a NUL and a text: the text is parsed by the format, and what it gives is formatted again.

#include "split_input.h"
#include "zop-core/time/calendar.h"
#include "zop-core/time/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  const auto [format, text] = split_input<2>(data, size);
  if (const std::optional<BrokenDownTime> time = strptime_core(text, format)) {
    const double seconds = seconds_from_broken_down(*time);
    (void)strftime_core(broken_down_from_seconds(seconds), format, UTC_OFFSET);
  }
  return 0;
}
