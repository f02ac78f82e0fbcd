// The local time zone.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/bytes.h"
#include "zop-core/time/tz_rule.h"

namespace zop {

/// It has at least one type, or a rule.
struct TimeZone {
  std::vector<LocalTimeType> types;
  std::vector<int64_t> transitions;       ///< in seconds since the epoch
  std::vector<uint8_t> transition_types;  ///< for each transition, the index of the type that it starts
  std::optional<TzRule> rule;             ///< holds from the last transition on
};

/// Reads a TZif file (RFC 8536).
std::optional<TimeZone> parse_tzif(Bytes bytes);

/// The zone that a value of TZ names: a file, a zone of the system's database, or a rule. Failing those, it is UTC.
TimeZone load_local_zone(std::optional<std::string_view> tz);

/// The process's zone, which is loaded on first use.
const TimeZone& local_zone();

/// The abbreviation lies in `zone`.
ZoneOffset zone_offset_at(const TimeZone& zone, int64_t utc_seconds);

}  // namespace zop
