// The proleptic Gregorian calendar, without leap seconds. Days and seconds are counted from 1970-01-01T00:00:00.
#pragma once

#include <cstdint>
#include <string_view>

namespace zop {

inline constexpr int64_t SECONDS_PER_MINUTE = 60;
inline constexpr int64_t SECONDS_PER_HOUR = 3600;
inline constexpr int64_t SECONDS_PER_DAY = 86400;

/// Holds any count of seconds plus any offset.
using WideSeconds = __int128;

struct CivilDate {
  int64_t year;   ///< the year before 1 is 0
  int64_t month;  ///< from 0 for January
  int64_t mday;   ///< from 1
};

/// A time that comes from the user may have any field out of its range.
struct BrokenDownTime {
  CivilDate date;
  int64_t hours = 0;
  int64_t minutes = 0;
  double seconds = 0;
  int64_t wday = 0;  ///< from 0 for Sunday
  int64_t yday = 0;  ///< from 0 for January 1
};

/// An offset from UTC and its name.
struct ZoneOffset {
  int64_t seconds_east;
  std::string_view abbreviation;
};

inline constexpr ZoneOffset UTC_OFFSET{0, "UTC"};

CivilDate civil_from_days(int64_t days);
/// A month or a day beyond its range carries into the next larger unit.
int64_t days_from_civil(CivilDate date);
int64_t weekday_from_days(int64_t days);

/// Sets `wday` and `yday` from the date.
void derive_day_numbers(BrokenDownTime& time);

/// Beyond 64 bits of whole seconds the date saturates; NaN gives the epoch's.
BrokenDownTime broken_down_from_seconds(double seconds);
/// The fraction of a second is dropped.
double seconds_from_broken_down(const BrokenDownTime& time);

}  // namespace zop
