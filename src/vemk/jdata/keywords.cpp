// A cheap test that spares values without annotations the decode walk. Every keyword is an underscore, a capital,
// 2 to 39 more letters and an underscore; JSON text may also spell the underscore as an escape.
#include <cstring>
#include <string_view>

#include "vemk/jdata/jdata.h"

namespace zop {
namespace {

constexpr size_t MIN_KEYWORD_LETTERS = 3;
constexpr size_t MAX_KEYWORD_LETTERS = 40;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool keyword_at(std::string_view raw, size_t at) {
  if (at + 1 >= raw.size() || raw[at + 1] < 'A' || raw[at + 1] > 'Z') return false;
  size_t end = at + 1;
  while (end < raw.size() && is_ascii_letter(raw[end]) && end - at <= MAX_KEYWORD_LETTERS) ++end;
  const size_t letters = end - at - 1;
  return letters >= MIN_KEYWORD_LETTERS && letters <= MAX_KEYWORD_LETTERS && end < raw.size() && raw[end] == '_';
}

bool escaped_underscore_at(std::string_view raw, size_t at) {
  if (at + 6 > raw.size() || raw[at + 1] != 'u') return false;
  const std::string_view digits = raw.substr(at + 2, 4);
  return digits[0] == '0' && digits[1] == '0' && digits[2] == '5' && (digits[3] == 'f' || digits[3] == 'F');
}

/// Whether `test` holds at some occurrence of `byte`. The bytes of a binary value's typed arrays hold both often, so
/// each is found with `memchr` rather than by a look at every byte.
template <class Test>
bool any_at(std::string_view raw, char byte, Test test) {
  const char* const end = raw.data() + raw.size();
  for (const char* at = raw.data(); at < end; ++at) {
    at = static_cast<const char*>(std::memchr(at, byte, static_cast<size_t>(end - at)));
    if (!at) return false;
    if (test(static_cast<size_t>(at - raw.data()))) return true;
  }
  return false;
}

}  // namespace

bool may_hold_jdata(std::string_view raw, bool escapes) {
  return any_at(raw, '_', [&](size_t at) { return keyword_at(raw, at); }) ||
         (escapes && any_at(raw, '\\', [&](size_t at) { return escaped_underscore_at(raw, at); }));
}

}  // namespace zop
