/*
 * Checks the offset and abbreviation that a time zone gives for a moment. Zones come from the text
 * of a TZ variable through load_local_zone or from the bytes of a zone file through parse_tzif,
 * and both kinds are then asked through zone_offset_at. The tests need the system's zone files,
 * and one also needs Python to compare with.
 */
#include "zop-core/time/zone.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <sstream>

#include "support/codec_testing.h"

namespace zop {
namespace {

// January is summer in Australia and July is winter, so these two moments fall on either side of
// its clock changes.
constexpr int64_t JANUARY_2024 = 1'705'000'000;
constexpr int64_t JULY_2024 = 1'721'000'000;

std::string offset_at(const TimeZone& zone, int64_t time) {
  // Seconds count eastwards, the reverse of the sign in a TZ variable: XST5 lies five hours west
  // and gives -18000.
  const ZoneOffset offset = zone_offset_at(zone, time);
  return fmt::format("{} {}", offset.seconds_east, offset.abbreviation);
}

int64_t utc(CivilDate date, int64_t hours) {
  // Months count from 0 in the dates passed here, so {2024, 2, 10} is the tenth of March.
  return days_from_civil(date) * SECONDS_PER_DAY + hours * SECONDS_PER_HOUR;
}

// XST5XDT names no rule and is expected to follow the United States: clocks change at 2:00 local
// time, which is 7:00 UTC at five hours west in March and 6:00 UTC at four hours west in November.
// Subtracting 1 tests the last second before. J60 is the first of March even in a leap year, while
// a plain 59 counts from 0 and includes the leap day. Refused text may still lend its leading
// letters as the abbreviation.
TEST(TimeZone, FollowsTheVariable) {
  const struct {
    std::string_view tz;
    int64_t time;
    std::string_view expected;
  } cases[] = {
      {"XST5XDT", utc({2024, 2, 10}, 7) - 1, "-18000 XST"},
      {"XST5XDT", utc({2024, 2, 10}, 7), "-14400 XDT"},
      {"XST5XDT", utc({2024, 10, 3}, 6) - 1, "-14400 XDT"},
      {"XST5XDT", utc({2024, 10, 3}, 6), "-18000 XST"},
      {"XST5XDT", INT64_MIN, "-18000 XST"},
      {"<+0330>-3:30", 0, "12600 +0330"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", JANUARY_2024, "39600 AEDT"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", JULY_2024, "36000 AEST"},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", INT64_MAX, "39600 AEDT"},
      {"AAA0BBB-0:20:01,J60/0,300", utc({2024, 1, 29}, 12), "0 AAA"},
      {"AAA0BBB-0:20:01,J60/0,300", utc({2024, 2, 1}, 0), "1201 BBB"},
      {"AAA0BBB,59/-1,300", utc({2024, 1, 28}, 23), "3600 BBB"},
      {":Asia/Tokyo", 0, "32400 JST"},
      {"/usr/share/zoneinfo/Asia/Tokyo", 0, "32400 JST"},
      // Whatever is not a zone ends as UTC.
      {"", 0, "0 UTC"},
      {":", 0, "0 UTC"},
      {"9X", 0, "0 UTC"},
      {"Asia//Tokyo", 0, "0 Asia"},
      {"../zoneinfo/Asia/Tokyo", 0, "0 UTC"},
      {"/dev/zero", 0, "0 UTC"},
      {"AAA168", 0, "0 AAA"},
      {"AAA00001", 0, "0 AAA"},
      {"AAA1BBB,M3.6.0,M11.1.0", 0, "0 AAA"},
      {"AAA1BBB,J0,J300", 0, "0 AAA"},
      {"AAA1BBB,1,2x", 0, "0 AAA"},
  };
  for (const auto& c : cases) EXPECT_EQ(offset_at(load_local_zone(c.tz), c.time), c.expected) << c.tz << " " << c.time;
}

// Python finds each change from 1900 to 2060 by bisection, and reports the seconds on both sides of it.
TEST(TimeZone, AgreesWithPython) {
  // A step of 1 << 22 seconds takes 22 halvings to narrow down to two neighbouring seconds.
  constexpr std::string_view SCRIPT = R"(
import datetime, zoneinfo
for name in "America/New_York", "Europe/Dublin", "Australia/Lord_Howe", "America/Nuuk", "Asia/Kolkata":
    def state(time):
        local = datetime.datetime.fromtimestamp(time, zoneinfo.ZoneInfo(name))
        return f"{local.utcoffset().total_seconds():.0f} {local.tzname()}"
    for low in range(-2208988800, 2840140800, 1 << 22):
        high = low + (1 << 22)
        if state(low) != state(high):
            while high - low > 1:
                middle = (low + high) // 2
                low, high = (middle, high) if state(middle) == state(low) else (low, middle)
            print(name, low, state(low))
            print(name, high, state(high))
)";
  std::istringstream lines(std::string(pipe_through("/usr/bin/python3", as_bytes(SCRIPT)).text()));
  size_t count = 0;
  std::string name;
  std::string expected;
  // The name and time are read first and std::ws skips the space, which leaves "offset
  // abbreviation" for getline, the form that offset_at returns.
  for (int64_t time = 0; std::getline(lines >> name >> time >> std::ws, expected); ++count) {
    ASSERT_EQ(offset_at(load_local_zone(name), time), expected) << name << " " << time;
  }
  // If the script printed nothing, the loop would compare nothing and pass, so a minimum count is
  // required.
  EXPECT_GT(count, 1000);
}

TEST(TimeZone, ReadsVersionOneFiles) {
  const auto file = [](const std::string& index) {
    return from_hex("545A6966" + std::string(32 + 24, '0') + "00000001 00000002 00000004" + "FFFFFF9C" + index +
                    "00000E10 01 00  FFFFF1F0 00 02  44005354");
  };
  // The change happens at -100, which already belongs to the new offset. The index "02" is
  // refused, although nothing else in the file differs.
  const TimeZone zone = parse_tzif(file("00")).value();
  EXPECT_EQ(offset_at(zone, -101), "-3600 ST");
  EXPECT_EQ(offset_at(zone, -100), "3600 D");
  EXPECT_FALSE(parse_tzif(file("02")));
}

TEST(TimeZone, SurvivesDamagedFiles) {
  const ByteBuffer file = read_file("/usr/share/zoneinfo/Asia/Tokyo").value();
  // A file cut anywhere from the footer's first newline onwards still parses, while a shorter one
  // must be refused.
  const size_t footer_start = file.text().rfind("\nJST-9\n");
  for_each_truncation(file, [&](Bytes cut) { EXPECT_EQ(parse_tzif(cut).has_value(), cut.size() >= footer_start); });
  for_each_damage(file, [](Bytes damaged) {
    const std::optional<TimeZone> zone = parse_tzif(damaged);
    for (const int64_t time : {INT64_MIN, int64_t{-650'000'000}, INT64_MAX}) {
      // Damage may lead to refusal or to a zone with odd values, but an abbreviation must stay
      // shorter than the file it came from.
      EXPECT_TRUE(!zone || zone_offset_at(*zone, time).abbreviation.size() < damaged.size());
    }
  });
}

}  // namespace
}  // namespace zop
