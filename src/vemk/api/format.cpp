/*
 * Turns format names and path extensions into formats, and formats back into names, from one
 * table. Both lookups scan it row by row through the same search, so the first row that lists a
 * word wins.
 */
#include "vemk/api/format.h"

#include <algorithm>
#include <ranges>

#include "platform/ascii.h"

namespace zop {
namespace {

struct FormatWords {
  DataFormat format;
  std::string_view names;       ///< separated by spaces
  std::string_view extensions;  ///< likewise; most belong to the JData family
};

// A row's index must equal its format's value in the enum, since `format_name` indexes by it. The
// words must be lower case, because only the word that is looked up is folded.
constexpr FormatWords FORMATS[] = {
    {DataFormat::Auto, "auto", ""},
    {DataFormat::Json, "json jdt jdata", "json jsn jdt jdb_json jnii jmsh jdat jmat jbids jmmap jsnirf"},
    {DataFormat::Bjdata, "bjdata bjd jdb binary", "bjd jdb bjdata bnii bmsh pmat jbat jamm bmmap bsnirf"},
    {DataFormat::Ubjson, "ubjson ubj", "ubj ubjson"},
    {DataFormat::Msgpack, "msgpack mpk messagepack", "mp mpk msgpack"},
    {DataFormat::Yaml, "yaml yml", "yml yaml"},
};

std::optional<DataFormat> find_format(std::string_view FormatWords::* list, std::string_view word) {
  for (const FormatWords& row : FORMATS) {
    for (const auto known : std::views::split(row.*list, ' ')) {
      if (std::ranges::equal(word, known, {}, to_lower)) return row.format;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view format_name(DataFormat format) {
  // `Auto` is 0 and is raised to 1, the JSON row, so it answers "json".
  const std::string_view names = FORMATS[static_cast<size_t>(std::max(format, DataFormat::Json))].names;
  return names.substr(0, names.find(' '));
}

std::optional<DataFormat> format_from_name(std::string_view name) { return find_format(&FormatWords::names, name); }

DataFormat format_from_extension(std::string_view path) {
  // A separator found last means that the file name has no dot: `a.d/file` gives `Auto`,
  // `a.d/x.YML` gives YAML.
  const size_t last = path.find_last_of("./\\");
  if (last == std::string_view::npos || path[last] != '.') return DataFormat::Auto;
  return find_format(&FormatWords::extensions, path.substr(last + 1)).value_or(DataFormat::Auto);
}

}  // namespace zop
