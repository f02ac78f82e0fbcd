// A time-zone file, and the offsets that it gives across the whole range of times; or, when the input does not start
// like a time-zone file, a rule in the TZ variable's form.

#include <limits>

#include "zop-core/time/tz_rule.h"
#include "zop-core/time/zone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  static constexpr int64_t moments[] = {
      std::numeric_limits<int64_t>::min(), -1'000'000'000'000, -1, 0, 1'700'000'000, 4'000'000'000,
      std::numeric_limits<int64_t>::max()};
  if (const std::optional<TimeZone> zone = parse_tzif({data, size})) {
    for (const int64_t moment : moments) (void)zone_offset_at(*zone, moment);
  } else if (const auto rule = parse_posix_tz({reinterpret_cast<const char*>(data), size})) {
    for (const int64_t moment : moments) (void)rule_type_at(*rule, moment);
  }
  return 0;
}
