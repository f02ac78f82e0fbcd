// The rule texts of the POSIX variable TZ, with the wider times of RFC 8536:
//     std offset [dst [offset] [,date[/time],date[/time]]]
// as in "CET-1CEST,M3.5.0,M10.5.0/3". An offset is what must be added to local time to get UTC.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zop-core/time/calendar.h"

namespace zop {

struct LocalTimeType {
  std::string abbreviation;
  int64_t offset = 0;  ///< in seconds east of UTC
  bool is_dst = false;
};

/// When in each year the clocks change.
struct TzDate {
  enum class Form {
    Julian,        ///< `day` from 1, never counting February 29
    ZeroBased,     ///< `day` from 0
    MonthWeekDay,  ///< weekday `day` of `week` 1 to 5 of `month` 1 to 12, where week 5 is the last
  };

  Form form;
  int64_t month = 0;
  int64_t week = 0;
  int64_t day = 0;
  int64_t time = 2 * SECONDS_PER_HOUR;  ///< after local midnight
};

struct TzRule {
  struct Daylight {
    LocalTimeType type;
    TzDate start;  ///< in standard time
    TzDate end;    ///< in daylight time
  };

  LocalTimeType standard;
  std::optional<Daylight> daylight;
};

/// None unless the whole of `text` is a rule.
std::optional<TzRule> parse_posix_tz(std::string_view text);

const LocalTimeType& rule_type_at(const TzRule& rule, int64_t utc_seconds);

/// The run of ASCII letters with which `text` starts.
std::string_view leading_letters(std::string_view text);

}  // namespace zop
