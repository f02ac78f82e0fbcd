// The natives behind the prelude's regular-expression builtins. Splitting and substitution work on byte offsets, since
// slicing by characters would make them quadratic on text that is not ASCII.
#include <algorithm>

#include "vemk/value/access.h"
#include "zop-core/builtins/table.h"
#include "zop-core/re/matches.h"
#include "zop-core/val/arithmetic.h"

namespace zop {
namespace {

EvalResult<Value> match_impl(Value input, const Value& pattern, const Value& flags, const Value& test_mode) {
  const String text = TRY(text_to_match(input));
  const auto compiled = TRY(cached_regex(pattern, flags));
  if (is_truthy(test_mode)) return Value::from_bool(TRY(has_match(*compiled, text)));
  return TRY(build_match_objects(*compiled, text));
}

/// The pieces between the matches, which are those of each of an array of flags in turn.
EvalResult<Value> split_impl(Value input, const Value& pattern, const Value& all_flags) {
  const String text = TRY(text_to_match(input));
  Array pieces;
  size_t start = 0;
  for (const Value& flags : TRY(value_as_array(all_flags))) {
    const auto compiled = TRY(cached_regex(pattern, flags));
    for (const std::optional<Span>& match : TRY(find_matches(*compiled, text, 1))) {
      pieces.push_back(string_from_str(Span{start, std::max(start, match->start)}.in(text)));
      start = match->end;
    }
  }
  pieces.push_back(string_from_str(text.view().substr(start)));
  return pieces;
}

/// How many groups reach as far as the last one that has a name; at least the whole match.
size_t count_to_last_name(const GroupNames& names) {
  size_t count = names.size();
  while (count > 1 && names[count - 1].empty()) --count;
  return count;
}

Value named_captures(const GroupNames& names, GroupSpans groups, std::string_view text) {
  ObjectMap captures;
  for (size_t i = 1; i < groups.size(); ++i) {
    if (!names[i].empty()) object_insert(captures, String(names[i]), group_value(groups[i], text));
  }
  return captures;
}

/// The text with each match replaced; result k takes output k of `replacement` at every match that gives so many.
EvalResult<std::vector<Value>> substitute(const CompiledRegex& compiled, const String& text,
                                          const CompiledNode& replacement, Env env) {
  const GroupNames& names = compiled.regex.group_names();
  const size_t group_count = count_to_last_name(names);
  std::vector<std::optional<Span>> spans = TRY(find_matches(compiled, text, group_count));
  std::vector<Value> results;
  size_t previous = 0;
  for (size_t i = 0; i < spans.size(); i += group_count) {
    const ValueList inserts =
        TRY(eval_to_values(replacement, env, named_captures(names, {&spans[i], group_count}, text)));
    if (results.size() < inserts.size()) results.resize(inserts.size(), String());
    for (size_t k = 0; k < inserts.size(); ++k) {
      results[k].string().append(Span{previous, spans[i]->start}.in(text));
      TRY(add_in_place(results[k], inserts[k]));
    }
    previous = spans[i]->end;
  }
  for (Value& result : results) result.string().append(text.view().substr(previous));
  return results;
}

/// The arguments are the pattern, the replacement and the flags; the first and the last have one value each.
Outcome sub_impl(const NativeCall& call, Output input, const Stream& out) {
  const ValueList pattern = TRY(call.values(0, input.value));
  const ValueList flags = TRY(call.values(2, input.value));
  if (pattern.empty() || flags.empty()) return NO_OUTPUT;
  const String text = TRY(text_to_match(input.value));
  const auto compiled = TRY(cached_regex(pattern[0], flags[0]));
  std::vector<Value> results = TRY(substitute(*compiled, text, call.argument(1), call.env));
  if (results.empty()) results.push_back(std::move(input.value));
  return concatenate(results.size(), out,
                     [&](size_t i, bool) -> Outcome { return computed_output(std::move(results[i]), input.path); });
}

}  // namespace

NativeTable regex_natives() {
  static constexpr Native TABLE[] = {
      {"_match_impl", match_impl},
      {"_split_impl", split_impl},
      {"_sub_impl", 3, sub_impl},
  };
  return TABLE;
}

}  // namespace zop
