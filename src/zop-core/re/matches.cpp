#include "zop-core/re/matches.h"

#include "platform/bounded_cache.h"
#include "platform/utf8.h"
#include "zop-core/re/character_cursor.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/scalar.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

constexpr size_t MAX_SHOWN_PATTERN = 80;
constexpr size_t MAX_SHOWN_REASON = 400;

struct CacheKey {
  String pattern;
  String flags;

  bool operator==(const CacheKey&) const = default;
};

// One pattern is rarely used with more than one set of flags.
struct CacheKeyHash {
  size_t operator()(const CacheKey& key) const { return keyed_hash(key.pattern.view()); }
};

using RegexCache = BoundedCache<std::shared_ptr<const CompiledRegex>, CacheKey, CacheKeyHash>;

std::string truncate_chars(const String& text, size_t count) {
  if (character_count(text) <= count) return std::string(text);
  return std::string(slice_characters(text, 0, count)) + "...";
}

EvalResult<CacheKey> key_of(const Value& pattern, const Value& flags) {
  String text = TRY(text_to_match(pattern));
  if (flags.is_null()) return CacheKey{std::move(text)};
  if (!flags.is_string()) return value_error(flags, "is not a string");
  return CacheKey{std::move(text), lossy_text(flags.string())};
}

EvalResult<CompiledRegex> compile_regex(const CacheKey& key) {
  const std::string_view flags = key.flags;
  if (flags.find_first_not_of("gixnpsl") != flags.npos) return eval_error("{} is not a valid modifier string", flags);
  RegexResult<Regex> regex = Regex::compile(
      key.pattern,
      {.case_insensitive = flags.contains('i'), .dot_all = flags.contains('p'), .extended = flags.contains('x')});
  if (!regex) {
    return eval_error("{} (at offset 0) is not a valid regex: {}", truncate_chars(key.pattern, MAX_SHOWN_PATTERN),
                      truncate_chars(String(regex.error()), MAX_SHOWN_REASON));
  }
  return CompiledRegex{.regex = std::move(*regex), .global = flags.contains('g'), .ignore_empty = flags.contains('n')};
}

EvalResult<bool> find(Regex::Search& search, size_t start, GroupSpans groups) {
  const RegexResult<bool> found = search.find(start, groups);
  if (!found) return eval_error("{}", found.error());
  return *found;
}

/// Where the search goes on after `match`; beyond the text if that was the last one.
size_t position_after(Span match, std::string_view text) {
  if (!match.empty()) return match.end;
  return match.end + (match.end < text.size() ? decode_utf8(text.substr(match.end)).length : 1);
}

class MatchObjectBuilder {
 public:
  MatchObjectBuilder(std::string_view text, const GroupNames& names) : text_(text), cursor_(text) {
    for (const std::string& name : names) names_.push_back(name.empty() ? Value() : string_from_str(name));
  }

  Value build(GroupSpans groups) {
    Array captures;
    captures.reserve_extra(groups.size() - 1);
    for (size_t i = 1; i < groups.size(); ++i) captures.push_back(describe(groups[i], {name_key_, names_[i]}));
    return describe(groups.front(), {captures_key_, std::move(captures)});
  }

 private:
  Value describe(std::optional<Span> span, Entry last) {
    Entry entries[] = {
        {offset_key_, span ? count_value(cursor_.index_of(span->start)) : Value::from_f64(-1)},
        {length_key_, count_value(span ? count_code_points(span->in(text_)) : 0)},
        {string_key_, group_value(span, text_)},
        std::move(last),
    };
    return ObjectMap::moved_from(entries);
  }

  std::string_view text_;
  re::CharacterCursor cursor_;
  std::vector<Value> names_;
  // All the objects share their keys.
  const String offset_key_{"offset"};
  const String length_key_{"length"};
  const String string_key_{"string"};
  const String name_key_{"name"};
  const String captures_key_{"captures"};
};

}  // namespace

EvalResult<std::shared_ptr<const CompiledRegex>> cached_regex(const Value& pattern, const Value& flags) {
  thread_local RegexCache cache;
  const CacheKey key = TRY(key_of(pattern, flags));
  if (const auto* known = cache.find(key)) return *known;
  return cache.add(key, std::make_shared<const CompiledRegex>(TRY(compile_regex(key))));
}

EvalResult<String> text_to_match(const Value& value) {
  if (!value.is_string()) return value_error(value, "cannot be matched, as it is not a string");
  return lossy_text(value.string());
}

EvalResult<bool> has_match(const CompiledRegex& compiled, const String& text) {
  Regex::Search search(compiled.regex, {text, text.is_ascii()});
  if (!compiled.ignore_empty) return find(search, 0, {});
  std::optional<Span> match;
  for (size_t start = 0; start <= text.size(); start = position_after(*match, text)) {
    if (!TRY(find(search, start, {&match, 1}))) break;
    if (!match->empty()) return true;
  }
  return false;
}

EvalResult<std::vector<std::optional<Span>>> find_matches(const CompiledRegex& compiled, const String& text,
                                                          size_t group_count) {
  std::vector<std::optional<Span>> spans;
  std::vector<std::optional<Span>> groups(group_count);
  Regex::Search search(compiled.regex, {text, text.is_ascii()});
  for (size_t start = 0; start <= text.size() && TRY(find(search, start, groups));) {
    const Span match = *groups.front();
    if (!match.empty()) {
      spans.insert(spans.end(), groups.begin(), groups.end());
    } else if (!compiled.ignore_empty) {
      spans.insert(spans.end(), group_count, match);
    }
    if (!compiled.global) break;
    start = position_after(match, text);
  }
  return spans;
}

EvalResult<Array> build_match_objects(const CompiledRegex& compiled, const String& text) {
  const GroupNames& names = compiled.regex.group_names();
  std::vector<std::optional<Span>> spans = TRY(find_matches(compiled, text, names.size()));
  Array objects;
  if (spans.empty()) return objects;
  objects.reserve_extra(spans.size() / names.size());
  MatchObjectBuilder builder(text, names);
  for (size_t i = 0; i < spans.size(); i += names.size()) objects.push_back(builder.build({&spans[i], names.size()}));
  return objects;
}

}  // namespace zop
