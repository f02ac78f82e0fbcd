// Flags, a NUL, a pattern, a NUL and a subject: the pattern is compiled and every match of it searched for. Then the
// filter language's matches of it are made one at a time, and each must say where it lies in characters.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "split_input.h"
#include "zop-core/re/matches.h"
#include "zop-core/re/regex.h"

namespace {

using namespace zop;

void require(bool holds, std::string_view what, std::string_view pattern, std::string_view subject) {
  if (holds) return;
  std::fprintf(stderr, "pattern: %.*s\nsubject: %.*s\n%.*s\n", static_cast<int>(pattern.size()), pattern.data(),
               static_cast<int>(subject.size()), subject.data(), static_cast<int>(what.size()), what.data());
  std::abort();
}

/// False if a search gave up.
bool search_all(std::string_view flags, std::string_view pattern, std::string_view subject) {
  const RegexOptions options{.case_insensitive = flags.contains('i'),
                             .dot_all = flags.contains('s'),
                             .multi_line = flags.contains('m'),
                             .extended = flags.contains('x')};
  const RegexResult<Regex> regex = Regex::compile(pattern, options);
  if (!regex) return true;
  std::vector<std::optional<Span>> groups(regex->group_names().size());  // group 0 is the whole match
  for (size_t start = 0; start <= subject.size();) {
    const RegexResult<bool> found = regex->search({.text = subject}, start, groups);
    if (!found) return false;
    if (!*found || !groups[0]) break;
    start = groups[0]->end > start ? groups[0]->end : start + 1;
    while (start < subject.size() && is_continuation_byte(subject[start])) ++start;
  }
  return true;
}

double characters_in(std::string_view text) { return static_cast<double>(count_code_points(text)); }

/// Every match with the flag letters of the filter language, each as its object.
void make_match_objects(std::string_view flags, std::string_view pattern, std::string_view subject) {
  std::string letters = "g";
  for (const auto& [fuzz_flag, letter] : {std::pair{'i', 'i'}, {'s', 'p'}, {'x', 'x'}, {'n', 'n'}}) {
    if (flags.contains(fuzz_flag)) letters += letter;
  }
  const auto compiled = cached_regex(string_from_str(pattern), string_from_str(letters));
  if (!compiled) return;
  const String text(subject);
  MatchFinder finder(**compiled, text, (*compiled)->names.size());
  MatchObjectBuilder builder(**compiled, text);
  size_t earliest = 0;  // where the next match may start
  for (EvalResult<bool> found = finder.next(); found && *found; found = finder.next()) {
    const Span match = *finder.groups().front();
    const Value object = builder.build(finder.groups());
    const ObjectMap& members = object.object();
    const auto member = [&](std::string_view key) -> const Value& { return *members.get(key); };
    require(match.start >= earliest, "a match overlaps the one before", pattern, subject);
    require(!match.empty() || !letters.contains('n'), "an empty match is kept", pattern, subject);
    require(member("offset").to_double() == characters_in(subject.substr(0, match.start)), "offset", pattern, subject);
    require(member("length").to_double() == characters_in(match.in(subject)), "length", pattern, subject);
    require(member("string").text() == match.in(subject), "string", pattern, subject);
    require(member("captures").array().size() + 1 == (*compiled)->names.size(), "captures", pattern, subject);
    earliest = match.empty() ? match.end + 1 : match.end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [flags, pattern, subject] = zop::split_input<3>(data, size);
  if (!zop::is_valid_utf8(pattern) || !zop::is_valid_utf8(subject)) return 0;
  // A search that gives up would only give up again, at great length.
  if (search_all(flags, pattern, subject)) make_match_objects(flags, pattern, subject);
  return 0;
}
