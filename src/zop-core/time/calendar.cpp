// The arithmetic counts years from March, which puts the leap day last, in eras of 400 years that are all alike.
#include "zop-core/time/calendar.h"

#include <cmath>

#include "platform/arithmetic.h"

namespace zop {
namespace {

// Each era repeats the one before it, so the formulas below only have to deal with years 0 to 399
// and days 0 to 146096.
constexpr int64_t YEARS_PER_ERA = 400;
constexpr int64_t DAYS_PER_ERA = 146097;
/// From 0000-03-01 to 1970-01-01.
constexpr int64_t DAYS_BEFORE_EPOCH = 719468;
constexpr int64_t MARCH = 2;
constexpr int64_t THURSDAY = 4;

// A year from March ends with its leap day, if it has one, so year 4 starts after 1460 + 1 = 1461
// days. No term for 400 is needed: that leap day closes year 399, the last of the era.
constexpr int64_t days_before_year(int64_t year_of_era) {
  return 365 * year_of_era + year_of_era / 4 - year_of_era / 100;
}
// March to July have 31 + 30 + 31 + 30 + 31 = 153 days, and the pattern repeats. April (1) gives
// 155 / 5 = 31, May (2) gives 308 / 5 = 61.
constexpr int64_t days_before_month(int64_t months_since_march) { return (153 * months_since_march + 2) / 5; }

}  // namespace

CivilDate civil_from_days(int64_t days) {
  const int64_t era = floor_div(days + DAYS_BEFORE_EPOCH, DAYS_PER_ERA);
  const int64_t day_of_era = floor_mod(days + DAYS_BEFORE_EPOCH, DAYS_PER_ERA);
  // Leap days are taken out before dividing by 365. Day 1460 is the leap day that ends year 3:
  // 1459 / 365 is 3, where 1460 / 365 would be 4.
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - days_before_year(year_of_era);
  const int64_t months_since_march = (5 * day_of_year + 2) / 153;
  // Runs from 2 to 13, where 12 and 13 are January and February of the next civil year.
  const int64_t month = months_since_march + MARCH;
  return {.year = era * YEARS_PER_ERA + year_of_era + month / 12,
          .month = month % 12,
          .mday = day_of_year - days_before_month(months_since_march) + 1};
}

int64_t days_from_civil(CivilDate date) {
  // January and February belong to the year that began the March before. Rounding down also
  // carries a month out of range: -1 is December of the previous year.
  const int64_t year = date.year + floor_div(date.month - MARCH, 12);
  const int64_t day_of_year = days_before_month(floor_mod(date.month - MARCH, 12)) + date.mday - 1;
  const int64_t day_of_era = days_before_year(floor_mod(year, YEARS_PER_ERA)) + day_of_year;
  return floor_div(year, YEARS_PER_ERA) * DAYS_PER_ERA + day_of_era - DAYS_BEFORE_EPOCH;
}

int64_t weekday_from_days(int64_t days) { return floor_mod(days + THURSDAY, 7); }

void derive_day_numbers(BrokenDownTime& time) {
  const int64_t days = days_from_civil(time.date);
  time.wday = weekday_from_days(days);
  time.yday = days - days_from_civil({time.date.year, 0, 1});
}

BrokenDownTime broken_down_from_seconds(double seconds) {
  // Rounding down puts -0.5 into second -1, which is 23:59:59 on the day before the epoch, with a
  // fraction of 0.5.
  const auto whole = saturating_cast<int64_t>(std::floor(seconds));
  const int64_t of_day = floor_mod(whole, SECONDS_PER_DAY);
  BrokenDownTime time{.date = civil_from_days(floor_div(whole, SECONDS_PER_DAY)),
                      .hours = of_day / SECONDS_PER_HOUR,
                      .minutes = of_day % SECONDS_PER_HOUR / SECONDS_PER_MINUTE,
                      .seconds = static_cast<double>(of_day % SECONDS_PER_MINUTE) + (seconds - std::floor(seconds))};
  derive_day_numbers(time);
  return time;
}

double seconds_from_broken_down(const BrokenDownTime& time) {
  const WideSeconds midnight = WideSeconds{days_from_civil(time.date)} * SECONDS_PER_DAY;
  const int64_t of_day = time.hours * SECONDS_PER_HOUR + time.minutes * SECONDS_PER_MINUTE;
  return static_cast<double>(midnight + of_day) + std::floor(time.seconds);
}

}  // namespace zop
