// RE2 alone on the work of a regex row of bench/compare.py, to time zop against:
//
//     regex-race offsets PATTERN_FILE TEXT_FILE       the number of matches and the sum of their offsets
//     regex-race replace PATTERN_FILE TEXT_FILE WITH  the text with each match replaced by WITH
//     regex-race lengths PATTERN_FILE TEXT_FILE       the length of group 1 in each match, as a JSON array
//
// Matches are found as zop's global search finds them, and printed as zop prints its answer. Offsets and lengths
// count bytes, which are characters in the ASCII texts of the rows.

#include <re2/re2.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

namespace {

/// zop's compiled-size limit.
constexpr int64_t MAX_MEMORY = 10 << 20;

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

/// Calls `each` with the whole match and group 1 (or an empty piece if the pattern has none) of every match in turn.
void for_each_match(const RE2& regex, std::string_view text,
                    const std::function<void(std::string_view, std::string_view)>& each) {
  const int groups = regex.NumberOfCapturingGroups() >= 1 ? 2 : 1;
  re2::StringPiece found[2];
  for (size_t start = 0; start <= text.size();) {
    if (!regex.Match(text, start, text.size(), RE2::UNANCHORED, found, groups)) break;
    const std::string_view match(found[0].data(), found[0].size());
    each(match, groups > 1 ? std::string_view(found[1].data(), found[1].size()) : std::string_view());
    const auto end = static_cast<size_t>(match.data() + match.size() - text.data());
    start = match.empty() ? end + 1 : end;  // the texts are ASCII
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (argc < 4 || (mode == "replace") != (argc == 5)) {
    std::fputs("usage: regex-race offsets|replace|lengths PATTERN_FILE TEXT_FILE [WITH]\n", stderr);
    return 2;
  }
  RE2::Options options;
  options.set_max_mem(MAX_MEMORY);
  options.set_log_errors(false);
  const RE2 regex(read_file(argv[2]), options);
  if (!regex.ok()) {
    std::fprintf(stderr, "regex-race: %s\n", regex.error().c_str());
    return 1;
  }
  const std::string text = read_file(argv[3]);

  if (mode == "offsets") {
    size_t count = 0;
    size_t sum = 0;
    for_each_match(regex, text, [&](std::string_view match, std::string_view) {
      ++count;
      sum += match.data() - text.data();
    });
    std::printf("%zu\n%zu\n", count, sum);
  } else if (mode == "replace") {
    std::string out;
    size_t copied = 0;
    for_each_match(regex, text, [&](std::string_view match, std::string_view) {
      const auto start = static_cast<size_t>(match.data() - text.data());
      out.append(text, copied, start - copied).append(argv[4]);
      copied = start + match.size();
    });
    out.append(text, copied) += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
  } else if (mode == "lengths") {
    std::string out = "[";
    for_each_match(regex, text, [&](std::string_view, std::string_view group) {
      if (out.size() > 1) out += ',';
      out += std::to_string(group.size());
    });
    std::printf("%s]\n", out.c_str());
  } else {
    std::fprintf(stderr, "regex-race: no mode %s\n", argv[1]);
    return 2;
  }
  return 0;
}
