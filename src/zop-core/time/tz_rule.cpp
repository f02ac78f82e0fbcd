/*
 * Parses a rule text in one pass from left to right, then answers which of its two local time
 * types holds at a given instant. The parser keeps a cursor and one validity flag; its methods
 * return a value even after a mistake, and `parse` throws the result away if the flag has dropped.
 * To evaluate a rule, each of its two dates becomes a day number in the year in question, then a
 * local time, then UTC, and the instant is compared with both.
 */
#include "zop-core/time/tz_rule.h"

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/ascii.h"
#include "platform/byte_cursor.h"
#include "platform/utf8.h"

namespace zop {
namespace {

// The second Sunday of March and the first Sunday of November, both at the default time of 02:00.
// They apply when a text such as "EST5EDT" names daylight time without dates.
constexpr TzDate DEFAULT_START{.form = TzDate::Form::MonthWeekDay, .month = 3, .week = 2, .day = 0};
constexpr TzDate DEFAULT_END{.form = TzDate::Form::MonthWeekDay, .month = 11, .week = 1, .day = 0};

/// A mistake is only noted, and reading goes on: no loop here can run away.
class RuleParser {
 public:
  explicit RuleParser(std::string_view text) : cursor_(as_bytes(text)) {}

  std::optional<TzRule> parse() {
    // The text counts offsets west of UTC as positive, while `LocalTimeType` counts east, hence
    // the minus: "CET-1" gives 3600. The name must be read before the offset, which the order
    // within the braces ensures.
    TzRule rule{.standard = {.abbreviation = parse_tz_name(), .offset = -parse_tz_offset()}};
    if (!cursor_.at_end()) rule.daylight = parse_daylight(rule.standard);
    if (!valid_ || !cursor_.at_end()) return std::nullopt;
    return rule;
  }

 private:
  // Once false, the flag stays false. The condition has been evaluated by then, so a `consume`
  // passed in has already moved the cursor.
  void require(bool condition) { valid_ &= condition; }

  TzRule::Daylight parse_daylight(const LocalTimeType& standard) {
    LocalTimeType type{.abbreviation = parse_tz_name(), .offset = standard.offset + SECONDS_PER_HOUR, .is_dst = true};
    if (!cursor_.at_end() && cursor_.peek() != ',') type.offset = -parse_tz_offset();
    if (cursor_.at_end()) return {std::move(type), DEFAULT_START, DEFAULT_END};
    // Braces evaluate from left to right, so the first date in the text becomes the start. In a
    // plain function call that order would not be guaranteed.
    return {std::move(type), parse_tz_rule(), parse_tz_rule()};
  }

  std::string parse_tz_name() {
    const bool quoted = cursor_.consume('<');
    const std::string_view rest = as_text(cursor_.rest());
    // Without a closing '>' the name takes all the rest, and the `consume` below then fails. The
    // minimum of three letters holds only for names without brackets, so "<+03>-3" needs none.
    const std::string_view name = quoted ? rest.substr(0, rest.find('>')) : leading_letters(rest);
    cursor_.skip(name.size());
    require(quoted ? cursor_.consume('>') : name.size() >= 3);
    return utf8_lossy(name);
  }

  // Also reads the time after a '/', where the sign is not turned round: a negative time falls
  // before midnight. "-5:30" gives -(18000 + 1800) = -19800.
  int64_t parse_tz_offset() {
    const bool negative = !cursor_.consume('+') && cursor_.consume('-');
    int64_t seconds = parse_tz_number(0, 167) * SECONDS_PER_HOUR;
    if (cursor_.consume(':')) seconds += parse_tz_number(0, 59) * SECONDS_PER_MINUTE;
    if (cursor_.consume(':')) seconds += parse_tz_number(0, 59);
    return negative ? -seconds : seconds;
  }

  /// A comma, a date and perhaps a time.
  TzDate parse_tz_rule() {
    require(cursor_.consume(','));
    TzDate date = parse_date();
    if (cursor_.consume('/')) date.time = parse_tz_offset();
    return date;
  }

  TzDate parse_date() {
    if (cursor_.consume('J')) return {.form = TzDate::Form::Julian, .day = parse_tz_number(1, 365)};
    if (!cursor_.consume('M')) return {.form = TzDate::Form::ZeroBased, .day = parse_tz_number(0, 365)};
    TzDate date{.form = TzDate::Form::MonthWeekDay, .month = parse_tz_number(1, 12)};
    require(cursor_.consume('.'));
    date.week = parse_tz_number(1, 5);
    require(cursor_.consume('.'));
    date.day = parse_tz_number(0, 6);
    return date;
  }

  // Four digits at most, so the number cannot overflow. A value out of range is still returned,
  // but clears the flag.
  int64_t parse_tz_number(int64_t min, int64_t max) {
    int64_t number = 0;
    int digits = 0;
    for (; digits < 4 && is_digit(cursor_.peek().value_or(0)); ++digits) {
      number = number * 10 + (*cursor_.read_le<uint8_t>() - '0');
    }
    require(digits > 0 && number >= min && number <= max);
    return number;
  }

  ByteCursor cursor_;
  bool valid_ = true;
};

int64_t rule_day_in_year(const TzDate& date, int64_t year) {
  constexpr int64_t DAYS_BEFORE_MARCH = 59;
  // Day 59 is February 29 in a leap year and March 1 in others, as the day carries out of January.
  if (date.form == TzDate::Form::ZeroBased) return days_from_civil({year, 0, date.day + 1});
  if (date.form == TzDate::Form::Julian) {
    if (date.day <= DAYS_BEFORE_MARCH) return days_from_civil({year, 0, date.day});
    // Counting from March 1 steps over February 29, so day 60 is March 1 in every year.
    return days_from_civil({year, 2, date.day - DAYS_BEFORE_MARCH});
  }
  const int64_t first = days_from_civil({year, date.month - 1, 1});
  // Finds the first such weekday of the month, then adds whole weeks. That can overshoot by one
  // week at most. For the last Sunday of October 2024, October 1 is a Tuesday: 5 days on is
  // October 6, and 28 more is November 3, so the next line steps back to October 27.
  const int64_t day = first + floor_mod(date.day - weekday_from_days(first), 7) + 7 * (date.week - 1);
  return day < days_from_civil({year, date.month, 1}) ? day : day - 7;
}

/// The local time of the change, counted as if it were UTC.
WideSeconds rule_time_in_year(const TzDate& date, int64_t year) {
  return WideSeconds{rule_day_in_year(date, year)} * SECONDS_PER_DAY + date.time;
}

}  // namespace

std::optional<TzRule> parse_posix_tz(std::string_view text) { return RuleParser(text).parse(); }

// The result is a reference into `rule`, which must outlive it.
const LocalTimeType& rule_type_at(const TzRule& rule, int64_t utc_seconds) {
  if (!rule.daylight) return rule.standard;
  const int64_t standard_seconds = saturating_difference(utc_seconds, -rule.standard.offset);
  const int64_t year = civil_from_days(floor_div(standard_seconds, SECONDS_PER_DAY)).year;
  // Each change is given in the time in force just before it, so the start uses the standard
  // offset and the end the daylight one. For "CET-1CEST,M3.5.0,M10.5.0/3", 02:00 - 1 h and 03:00 -
  // 2 h both give 01:00 UTC.
  const WideSeconds start = rule_time_in_year(rule.daylight->start, year) - rule.standard.offset;
  const WideSeconds end = rule_time_in_year(rule.daylight->end, year) - rule.daylight->type.offset;
  const bool started = utc_seconds >= start;
  const bool ended = utc_seconds >= end;
  // South of the equator, daylight time spans the new year.
  const bool is_daylight = start < end ? started && !ended : started || !ended;
  return is_daylight ? rule.daylight->type : rule.standard;
}

std::string_view leading_letters(std::string_view text) {
  return {text.begin(), std::ranges::find_if_not(text, is_alpha)};
}

}  // namespace zop
