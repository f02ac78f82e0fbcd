// Flags, a NUL, a pattern, a NUL and a subject: the pattern is compiled and every match of it searched for.

#include <vector>

#include "platform/utf8.h"
#include "split_input.h"
#include "zop-core/re/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  const auto [flags, pattern, subject] = split_input<3>(data, size);
  if (!is_valid_utf8(pattern) || !is_valid_utf8(subject)) return 0;
  const RegexOptions options{.case_insensitive = flags.contains('i'),
                             .dot_all = flags.contains('s'),
                             .multi_line = flags.contains('m'),
                             .extended = flags.contains('x')};
  const RegexResult<Regex> regex = Regex::compile(pattern, options);
  if (!regex) return 0;
  std::vector<std::optional<Span>> groups(regex->group_names().size());  // group 0 is the whole match
  for (size_t start = 0; start <= subject.size();) {
    const RegexResult<bool> found = regex->search({.text = subject}, start, groups);
    if (!found || !*found || !groups[0]) break;
    start = groups[0]->end > start ? groups[0]->end : start + 1;
    while (start < subject.size() && is_continuation_byte(subject[start])) ++start;
  }
  return 0;
}
