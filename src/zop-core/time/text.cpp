/*
 * Turns broken-down times into text and back by walking a format one character at a time. Writing
 * hands each conversion letter to `convert`, whose composite conversions call `strftime_core`
 * again with a longer format. Reading consumes the text from the front while the directives store
 * what they find in the parser. What depends on several directives, such as an hour with AM or PM,
 * is settled only after the whole format has matched, so their order in the format does not
 * matter. The weekday and the day of the year in the result are computed from the date.
 */
#include "zop-core/time/text.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include "platform/arithmetic.h"
#include "platform/ascii.h"

namespace zop {
namespace {

// A name's position is the value of its field, here and in the months. Within a table the first
// three letters must differ, because they alone are enough to recognise a name.
constexpr std::string_view DAY_NAMES[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::string_view MONTH_NAMES[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
/// The length of the short form of a name.
constexpr size_t SHORT_NAME_SIZE = 3;

std::string zero_padded(int64_t number, int width = 2) { return fmt::format("{:0{}}", number, width); }
std::string space_padded(int64_t number) { return fmt::format("{:2}", number); }

// The index wraps round, since a caller's field may be out of range: weekday 7 gives Sunday, and
// month -1 gives December.
std::string name_of(std::span<const std::string_view> names, int64_t index) {
  return std::string(names[floor_mod(index, std::ssize(names))]);
}

// Midnight and noon both read 12 on such a clock, and 13 becomes 1.
int64_t twelve_hour(int64_t hours) { return hours % 12 == 0 ? 12 : hours % 12; }

// The fields are local time, so the offset east is subtracted: 01:00 on 1970-01-01 at 3600 seconds
// east is 0.
int64_t epoch_seconds(const BrokenDownTime& time, ZoneOffset zone) {
  return saturating_difference(saturating_cast<int64_t>(seconds_from_broken_down(time)), zone.seconds_east);
}

// The sign is taken from the seconds, before they are cut to minutes: 19800 gives 330 minutes and
// "+0530", and -30 gives "-0000".
std::string offset_text(int64_t seconds_east) {
  const int64_t minutes = std::abs(seconds_east) / SECONDS_PER_MINUTE;
  return fmt::format("{}{:02}{:02}", seconds_east < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

// The composite formats contain only simple conversions, so the recursion through `strftime_core`
// ends after one level. Keep it so when adding one.
std::string convert(char conversion, const BrokenDownTime& time, ZoneOffset zone) {
  switch (conversion) {
    case '%': return "%";
    case 'a': return name_of(DAY_NAMES, time.wday).substr(0, SHORT_NAME_SIZE);
    case 'A': return name_of(DAY_NAMES, time.wday);
    case 'b':
    case 'h': return name_of(MONTH_NAMES, time.date.month).substr(0, SHORT_NAME_SIZE);
    case 'B': return name_of(MONTH_NAMES, time.date.month);
    case 'c': return strftime_core(time, "%a %b %e %H:%M:%S %Y", zone);
    case 'C': return zero_padded(time.date.year / 100);
    case 'd': return zero_padded(time.date.mday);
    case 'D':
    case 'x': return strftime_core(time, "%m/%d/%y", zone);
    case 'e': return space_padded(time.date.mday);
    case 'F': return strftime_core(time, "%Y-%m-%d", zone);
    case 'H': return zero_padded(time.hours);
    case 'I': return zero_padded(twelve_hour(time.hours));
    case 'j': return zero_padded(time.yday + 1, 3);
    case 'k': return space_padded(time.hours);
    case 'l': return space_padded(twelve_hour(time.hours));
    case 'm': return zero_padded(time.date.month + 1);
    case 'M': return zero_padded(time.minutes);
    case 'n': return "\n";
    case 'p': return time.hours < 12 ? "AM" : "PM";
    case 'r': return strftime_core(time, "%I:%M:%S %p", zone);
    case 'R': return strftime_core(time, "%H:%M", zone);
    case 's': return std::to_string(epoch_seconds(time, zone));
    // Rounded down, so that 59.9 prints as 59 and not as 60.
    case 'S': return zero_padded(saturating_cast<int64_t>(std::floor(time.seconds)));
    case 't': return "\t";
    case 'T':
    case 'X': return strftime_core(time, "%H:%M:%S", zone);
    case 'u': return std::to_string(time.wday == 0 ? 7 : time.wday);
    case 'w': return std::to_string(time.wday);
    // `floor_mod` keeps this within 0 to 99 for negative years too: -1 gives 99.
    case 'y': return zero_padded(floor_mod(time.date.year, 100));
    case 'Y': return std::to_string(time.date.year);
    case 'z': return offset_text(zone.seconds_east);
    case 'Z': return std::string(zone.abbreviation);
    default: return {'%', conversion};
  }
}

bool is_time_space(int c) { return is_json_space(c) || c == '\f'; }
bool is_blank(int c) { return c == ' '; }

/// Each `read` moves past what it recognises, and tells whether it did.
class TimeParser {
 public:
  explicit TimeParser(std::string_view text) : rest_(text) {}

  std::optional<BrokenDownTime> parse(std::string_view format) {
    if (!read(format) || !rest_.empty()) return std::nullopt;
    // A count of seconds since the epoch settles every field, so whatever the other directives
    // read is dropped.
    if (epoch_seconds_) return broken_down_from_seconds(static_cast<double>(*epoch_seconds_));
    // The test on the hour leaves one read by %H alone: 3 PM becomes 15, but 15 PM stays 15.
    if (is_afternoon_ && time_.hours < 12) time_.hours += 12;
    // A month or a day in the text takes precedence over %j. Otherwise the day goes in as a day of
    // January and carries: day 60 of 2024 becomes February 29.
    if (day_of_year_ && !has_month_or_day_) {
      const CivilDate date = civil_from_days(days_from_civil({time_.date.year, 0, *day_of_year_}));
      time_.date = {time_.date.year, date.month, date.mday};
    }
    time_.seconds = static_cast<double>(seconds_);
    derive_day_numbers(time_);
    return time_;
  }

 private:
  bool read(std::string_view format) {
    for (size_t i = 0; i < format.size(); ++i) {
      if (format[i] == '%') {
        // A lone % at the end of the format fails here, although `strftime_core` copies it.
        if (++i == format.size() || !read_directive(format[i])) return false;
      } else if (is_time_space(format[i])) {
        // White space in the format matches any run of it in the text, even an empty one.
        skip(is_time_space);
      } else if (!read_char(format[i])) {
        return false;
      }
    }
    return true;
  }

  bool read_directive(char directive) {
    // %D and %F are not in this list because they read their month through %m, which sets the
    // flag.
    has_month_or_day_ |= std::string_view("bBhdem").contains(directive);
    int64_t unused = 0;
    switch (directive) {
      case '%': return read_char('%');
      case 'a':
      // The weekday must be a valid name, but it is not compared with the date.
      case 'A': return match_time_name(DAY_NAMES, unused);
      case 'b':
      case 'B':
      case 'h': return match_time_name(MONTH_NAMES, time_.date.month);
      case 'd':
      // Blanks are skipped because %e pads the day with a space when writing.
      case 'e': return skip(is_blank) && read_mday();
      case 'D': return read("%m/") && read_mday() && read("/%y");
      case 'F': return read("%Y-%m-") && read_mday();
      case 'H':
      case 'k': return read_time_number(time_.hours, 2, 0, 23);
      case 'I':
      case 'l': return read_twelve_hour();
      // `emplace` marks the day as present even if no number follows, but then the whole parse
      // fails.
      case 'j': return read_time_number(day_of_year_.emplace(), 3, 1, 366);
      case 'm': return read_month();
      case 'M': return read_time_number(time_.minutes, 2, 0, 59);
      case 'n':
      case 't': return skip(is_time_space);
      case 'p': return read_meridian();
      case 'r': return read("%I:%M:%S") && skip(is_blank) && read_meridian();
      case 'R': return read("%H:%M");
      case 's': return read_time_number(epoch_seconds_.emplace(), 20);
      case 'S': return read_time_number(seconds_, 2, 0, 61);
      case 'T': return read("%H:%M:%S");
      case 'y': return read_short_year();
      case 'Y': return read_time_number(time_.date.year, 4);
      case 'z': return read_char('Z') || read_offset();
      case 'Z': return skip(is_alpha);
      default: return false;
    }
  }

  // Skipping nothing counts as success too, which lets this stand in a chain of conditions.
  bool skip(bool (*is_skipped)(int)) {
    while (!rest_.empty() && is_skipped(rest_.front())) rest_.remove_prefix(1);
    return true;
  }

  bool read_char(char c) {
    if (!rest_.starts_with(c)) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // If less text is left than the word has letters, the lengths differ and nothing is consumed.
  bool read_in_any_case(std::string_view word) {
    if (!std::ranges::equal(rest_.substr(0, word.size()), word, {}, to_lower, to_lower)) return false;
    rest_.remove_prefix(word.size());
    return true;
  }

  // `from_chars` takes a minus but no plus, so the plus is consumed first, and "+-5" is refused. A
  // minus does not use up a digit: with two digits allowed, "-12" is read whole. The digit limit
  // is what splits "20240131" under "%Y%m%d" into 2024, 01 and 31.
  bool read_time_number(int64_t& number, size_t max_digits, int64_t min = INT64_MIN, int64_t max = INT64_MAX) {
    if (read_char('+') && rest_.starts_with('-')) return false;
    const std::string_view text = rest_.substr(0, max_digits + rest_.starts_with('-'));
    const auto [end, failure] = std::from_chars(text.begin(), text.end(), number);
    rest_ = {end, rest_.end()};
    return failure == std::errc() && number >= min && number <= max;
  }

  bool match_time_name(std::span<const std::string_view> names, int64_t& index) {
    const auto found = std::ranges::find_if(names, [&](std::string_view name) {
      // The full name has to be tried first. If "Mon" were taken from "Monday", "day" would be
      // left over and fail the rest of the format.
      return read_in_any_case(name) || read_in_any_case(name.substr(0, SHORT_NAME_SIZE));
    });
    index = found - names.begin();
    return found != names.end();
  }

  bool read_mday() { return read_time_number(time_.date.mday, 2, 1, 31); }

  bool read_month() {
    if (!read_time_number(time_.date.month, 2, 1, 12)) return false;
    --time_.date.month;
    return true;
  }

  bool read_short_year() {
    if (!read_time_number(time_.date.year, 2)) return false;
    // Two digits stand for 1969 to 2068: 68 gives 2068, and 69 gives 1969.
    time_.date.year += time_.date.year < 69 ? 2000 : 1900;
    return true;
  }

  bool read_twelve_hour() {
    if (!read_time_number(time_.hours, 2, 1, 12)) return false;
    // 12 becomes 0, so that 12 AM is hour 0, and 12 PM is 12 once `parse` has added its 12 hours.
    time_.hours %= 12;
    return true;
  }

  bool read_meridian() {
    is_afternoon_ = read_in_any_case("PM");
    return is_afternoon_ || read_in_any_case("AM");
  }

  // The numbers are checked for form and discarded. The colon is optional: "+0530" and "+05:30"
  // both pass.
  bool read_offset() {
    int64_t unused = 0;
    if (!(read_char('+') || read_char('-')) || !read_time_number(unused, 2)) return false;
    read_char(':');
    return read_time_number(unused, 2);
  }

  std::string_view rest_;
  // These stay where the format names no such field. Day 0 of January counts as the day before
  // January 1, so a text with only a time gets -1 as its day of the year.
  BrokenDownTime time_{.date = {.year = 1900, .month = 0, .mday = 0}};
  int64_t seconds_ = 0;
  bool is_afternoon_ = false;
  bool has_month_or_day_ = false;
  std::optional<int64_t> day_of_year_;  ///< from 1
  std::optional<int64_t> epoch_seconds_;
};

}  // namespace

std::string strftime_core(const BrokenDownTime& time, std::string_view format, ZoneOffset zone) {
  std::string text;
  for (size_t i = 0; i < format.size(); ++i) {
    // A % that ends the format has no letter to convert and is copied as it stands.
    if (format[i] == '%' && i + 1 < format.size()) {
      text += convert(format[++i], time, zone);
    } else {
      text += format[i];
    }
  }
  return text;
}

std::optional<BrokenDownTime> strptime_core(std::string_view text, std::string_view format) {
  return TimeParser(text).parse(format);
}

}  // namespace zop
