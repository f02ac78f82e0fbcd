// A TZif file is a header and a block of data with 32-bit times. From version 2 on, a second header, a block with
// 64-bit times and a rule between two line feeds follow.
//     header   "TZif", the version, 15 unused bytes, six 32-bit counts
//     block    transition times; a type index for each; types (offset, daylight flag, index of the abbreviation);
//              abbreviations, each ended by NUL; leap seconds and two kinds of indicators, which are not used here
// Numbers are big-endian.
#include "zop-core/time/zone.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/byte_cursor.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace zop {
namespace {

constexpr size_t HEADER_SIZE = 44;
constexpr size_t TYPE_SIZE = 6;
/// Real ones have a few kilobytes.
constexpr off_t MAX_FILE_SIZE = 16 * MIB;

struct TzifHeader {
  uint8_t version;
  uint64_t indicator_count;
  uint64_t leap_count;
  uint64_t time_count;
  uint64_t type_count;
  uint64_t char_count;

  uint64_t block_size(size_t time_size) const {
    return time_count * (time_size + 1) + type_count * TYPE_SIZE + char_count + leap_count * (time_size + 4) +
           indicator_count;
  }
};

std::optional<TzifHeader> read_header(ByteCursor& file) {
  const std::optional<Bytes> bytes = file.take(HEADER_SIZE);
  if (!bytes || !as_text(*bytes).starts_with("TZif")) return std::nullopt;
  const auto count = [&](size_t index) -> uint64_t { return load_be<uint32_t>(&(*bytes)[20 + 4 * index]); };
  return TzifHeader{(*bytes)[4], count(0) + count(1), count(2), count(3), count(4), count(5)};
}

LocalTimeType read_type(Bytes record, std::string_view abbreviations) {
  abbreviations.remove_prefix(std::min<size_t>(record[5], abbreviations.size()));
  return {.abbreviation = utf8_lossy(abbreviations.substr(0, abbreviations.find('\0'))),
          .offset = load_be<int32_t>(record.data()),
          .is_dst = record[4] != 0};
}

template <class Time>
std::optional<TimeZone> read_block(ByteCursor& file, const TzifHeader& header) {
  const std::optional<Bytes> bytes = file.take(header.block_size(sizeof(Time)));
  if (!bytes || header.type_count == 0) return std::nullopt;
  ByteCursor block(*bytes);
  TimeZone zone;
  for (uint64_t i = 0; i < header.time_count; ++i) zone.transitions.push_back(*block.read_be<Time>());
  const Bytes indexes = *block.take(header.time_count);
  if (std::ranges::any_of(indexes, [&](uint8_t index) { return index >= header.type_count; })) return std::nullopt;
  zone.transition_types.assign(indexes.begin(), indexes.end());
  ByteCursor types(*block.take(header.type_count * TYPE_SIZE));
  const std::string_view abbreviations = as_text(*block.take(header.char_count));
  while (!types.at_end()) zone.types.push_back(read_type(*types.take(TYPE_SIZE), abbreviations));
  return zone;
}

std::optional<TzRule> read_footer(std::string_view footer) {
  const size_t end = footer.find('\n', 1);
  if (!footer.starts_with('\n') || end == footer.npos) return std::nullopt;
  const std::string_view text = footer.substr(1, end - 1);
  return is_valid_utf8(text) ? parse_posix_tz(text) : std::nullopt;
}

// TZ can name any path. A device or a pipe may never end, or may be the program's own input. What is looked at is
// what was opened, which a rename cannot swap for something else, and a pipe does not keep the opening waiting.
std::optional<TimeZone> read_zone_file(const std::string& path) {
  const IoResult<File> file = File::open(path, O_RDONLY | O_NONBLOCK);
  struct stat status;
  if (!file || fstat(file->descriptor(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MAX_FILE_SIZE)
    return std::nullopt;
  const IoResult<ByteBuffer> bytes = read_to_end(file->descriptor());
  return bytes ? parse_tzif(*bytes) : std::nullopt;
}

std::optional<TimeZone> find_named_zone(std::string_view name) {
  const std::string delimited = '/' + std::string(name) + '/';
  if (delimited.contains("//") || delimited.contains("/../")) return std::nullopt;
  for (const char* directory : {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"}) {
    if (std::optional<TimeZone> zone = read_zone_file(directory + std::string(name))) return zone;
  }
  return std::nullopt;
}

TimeZone utc_zone(std::string_view abbreviation = "") {
  return {.types = {{std::string(abbreviation.empty() ? UTC_OFFSET.abbreviation : abbreviation)}}};
}

std::optional<std::string_view> tz_variable() {
  const char* value = std::getenv("TZ");
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return value;
}

const LocalTimeType& type_at(const TimeZone& zone, int64_t utc_seconds) {
  if (zone.rule && (zone.transitions.empty() || utc_seconds >= zone.transitions.back())) {
    return rule_type_at(*zone.rule, utc_seconds);
  }
  const auto passed = std::ranges::upper_bound(zone.transitions, utc_seconds) - zone.transitions.begin();
  if (passed > 0) return zone.types[zone.transition_types[passed - 1]];
  const auto standard = std::ranges::find(zone.types, false, &LocalTimeType::is_dst);
  return standard != zone.types.end() ? *standard : zone.types.front();
}

}  // namespace

std::optional<TimeZone> parse_tzif(Bytes bytes) {
  ByteCursor file(bytes);
  const std::optional<TzifHeader> first = read_header(file);
  if (!first) return std::nullopt;
  if (first->version < '2') return read_block<int32_t>(file, *first);

  if (!file.skip(first->block_size(sizeof(int32_t)))) return std::nullopt;
  const std::optional<TzifHeader> second = read_header(file);
  std::optional<TimeZone> zone = second ? read_block<int64_t>(file, *second) : std::nullopt;
  if (zone) zone->rule = read_footer(as_text(file.rest()));
  return zone;
}

TimeZone load_local_zone(std::optional<std::string_view> tz) {
  std::string_view name = tz.value_or("/etc/localtime");
  if (name.starts_with(':')) name.remove_prefix(1);
  if (name.starts_with('/')) return read_zone_file(std::string(name)).value_or(utc_zone());
  if (std::optional<TimeZone> zone = find_named_zone(name)) return std::move(*zone);
  if (std::optional<TzRule> rule = parse_posix_tz(name)) return {.rule = std::move(rule)};
  return utc_zone(leading_letters(name));
}

const TimeZone& local_zone() {
  static const TimeZone zone = load_local_zone(tz_variable());
  return zone;
}

ZoneOffset zone_offset_at(const TimeZone& zone, int64_t utc_seconds) {
  const LocalTimeType& type = type_at(zone, utc_seconds);
  return {type.offset, type.abbreviation};
}

}  // namespace zop
