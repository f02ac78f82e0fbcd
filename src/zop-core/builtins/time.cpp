// The date and time natives. A time is a number of seconds since the epoch, or a broken-down time:
//     [year, month from 0, day of the month, hours, minutes, seconds, weekday from 0 for Sunday, day of the year from
//     0]
#include <array>
#include <cmath>

#include "platform/arithmetic.h"
#include "zop-core/builtins/table.h"
#include "zop-core/time/text.h"
#include "zop-core/time/zone.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

constexpr size_t FIELD_COUNT = 8;
// The weekday and the day of the year, which come last, may be left out.
constexpr size_t REQUIRED_FIELD_COUNT = 6;

/// Gives the offset that is in force at a time.
using ZoneLookup = ZoneOffset (*)(int64_t utc_seconds);

// The unused parameter gives this the signature of ZoneLookup, so one body can serve both the UTC
// and the local natives.
ZoneOffset utc_offset(int64_t) { return UTC_OFFSET; }
ZoneOffset local_offset(int64_t utc_seconds) { return zone_offset_at(local_zone(), utc_seconds); }

// The fields are already shifted into the zone; the offset goes along for strftime_core.
struct ZonedTime {
  BrokenDownTime time;
  ZoneOffset zone;
};

// The order is the one that broken_down_from_value reads, so what gmtime gives can go straight
// into mktime or strftime.
Value broken_down_to_array(const BrokenDownTime& time) {
  const auto number = [](auto field) { return Value::from_f64(static_cast<double>(field)); };
  return Array{number(time.date.year), number(time.date.month), number(time.date.mday), number(time.hours),
               number(time.minutes),   number(time.seconds),    number(time.wday),      number(time.yday)};
}

EvalResult<BrokenDownTime> broken_down_from_value(const Value& list, std::string_view builtin) {
  const auto refuse = [&] { return eval_error("{} requires parsed datetime inputs", builtin); };
  // A value that is no list counts as having no entries, so the test below refuses it as well.
  // Entries after the eighth are ignored.
  const size_t count = is_list(list) ? std::min(list_length(list), FIELD_COUNT) : 0;
  if (count < REQUIRED_FIELD_COUNT) return refuse();
  std::array<double, FIELD_COUNT> fields{};
  for (size_t i = 0; i < count; ++i) {
    const Value item = list_item(list, i);
    fields[i] = is_numeric(item) ? number_as_f64(item) : NAN;
    // The condition is written as a negation because a comparison with NaN is false: NaN, which
    // also stands for an entry that is no number, is refused along with what lies outside 32 bits.
    if (!(fields[i] >= INT32_MIN && fields[i] <= INT32_MAX)) return refuse();
  }
  const auto whole = [&](size_t i) { return saturating_cast<int64_t>(fields[i]); };
  // The seconds are passed on as a double and keep their fraction, while the other fields become
  // integers.
  BrokenDownTime time{{whole(0), whole(1), whole(2)}, whole(3), whole(4), fields[5], whole(6), whole(7)};
  // With six or seven entries the missing ones still stand at 0, so the day numbers are derived
  // from the date. With all eight, the given ones are kept.
  if (count < FIELD_COUNT) derive_day_numbers(time);
  return time;
}

ZonedTime time_in_zone(double utc_seconds, ZoneLookup offset_at) {
  // Rounding down matters before the epoch: -0.5 lies in second -1, where a plain cast would give
  // 0.
  const ZoneOffset zone = offset_at(saturating_cast<int64_t>(std::floor(utc_seconds)));
  // The offset is added first and the sum is then broken down as if it were UTC. One hour east,
  // time 0 becomes 3600, which reads as 01:00.
  return {broken_down_from_seconds(utc_seconds + static_cast<double>(zone.seconds_east)), zone};
}

/// Broken-down fields are taken to be in the zone already.
EvalResult<ZonedTime> zoned_time_from_value(const Value& value, std::string_view builtin, ZoneLookup offset_at) {
  if (is_numeric(value)) return time_in_zone(number_as_f64(value), offset_at);
  const BrokenDownTime time = TRY(broken_down_from_value(value, builtin));
  // The offset depends on the UTC time, which is not known yet. The fields are first read as if
  // they were UTC, and the offset found there corrects the time for a second lookup. Two hours
  // east, 10000 local seconds lead to a lookup at 10000 - 7200 = 2800.
  const auto local_seconds = saturating_cast<int64_t>(seconds_from_broken_down(time));
  return ZonedTime{time, offset_at(local_seconds - offset_at(local_seconds).seconds_east)};
}

EvalResult<Value> break_down(const Value& input, std::string_view builtin, ZoneLookup offset_at) {
  // Only a number will do here, whereas format_time also takes a broken-down time.
  if (!is_numeric(input)) return eval_error("{} requires numeric inputs", builtin);
  return broken_down_to_array(time_in_zone(number_as_f64(input), offset_at).time);
}

EvalResult<Value> format_time(const Value& input, const Value& format, std::string_view builtin, ZoneLookup offset_at) {
  // The format is checked before the input, so its error wins when both are wrong.
  if (!format.is_string()) return eval_error("{} requires a string format", builtin);
  const ZonedTime zoned = TRY(zoned_time_from_value(input, builtin, offset_at));
  return string_from_str(strftime_core(zoned.time, lossy_text(format.string()), zoned.zone));
}

EvalResult<Value> gmtime(Value input) { return break_down(input, "gmtime()", utc_offset); }
EvalResult<Value> localtime(Value input) { return break_down(input, "localtime()", local_offset); }

EvalResult<Value> mktime(Value input) {
  // This test gives a value that is no list a message of its own; a list with bad or too few
  // entries gets the one from broken_down_from_value.
  if (!is_list(input)) return eval_error("mktime requires array inputs");
  // No zone takes part, so the fields are read as UTC. [1970,0,2,0,0,0] is one day after the epoch
  // and gives 86400.
  return Value::from_f64(seconds_from_broken_down(TRY(broken_down_from_value(input, "mktime"))));
}

EvalResult<Value> strftime(Value input, const Value& format) {
  return format_time(input, format, "strftime/1", utc_offset);
}

EvalResult<Value> strflocaltime(Value input, const Value& format) {
  return format_time(input, format, "strflocaltime/1", local_offset);
}

EvalResult<Value> strptime(Value input, const Value& format) {
  if (!input.is_string() || !format.is_string()) return eval_error("strptime/1 requires string inputs and arguments");
  // Both texts are kept in variables because the error message quotes them after the attempt.
  const String text = lossy_text(input.string());
  const String layout = lossy_text(format.string());
  const std::optional<BrokenDownTime> time = strptime_core(text, layout);
  if (!time) return eval_error(R"(date "{}" does not match format "{}")", text.view(), layout.view());
  // The result is a broken-down time, not a number; mktime turns it into seconds.
  return broken_down_to_array(*time);
}

}  // namespace

NativeTable time_natives() {
  static constexpr Native TABLE[] = {
      {"gmtime", gmtime},     {"localtime", localtime},         {"mktime", mktime},
      {"strftime", strftime}, {"strflocaltime", strflocaltime}, {"strptime", strptime},
  };
  return TABLE;
}

}  // namespace zop
