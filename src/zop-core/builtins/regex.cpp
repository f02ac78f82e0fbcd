// The natives behind the prelude's regular-expression builtins. The generators search once for each output that is
// asked of them, so a filter that takes the first few matches of a long text reads no further. Splitting and
// substitution work on byte offsets, since slicing by characters would make them quadratic on text that is not ASCII.
#include <algorithm>

#include "vemk/value/access.h"
#include "zop-core/builtins/table.h"
#include "zop-core/eval/children.h"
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

/// The outputs of `step(a, b)` for each value a of the first argument and b of the second, the first varying fastest,
/// as for a native that takes values.
template <class Step>
Outcome for_each_pair(const NativeCall& call, const Value& input, const Stream& out, const Step& step) {
  const std::array<ValueList, 2> operands = TRY(eval_operands<2>(call.arguments, call.env, input));
  const ValueList& firsts = operands[0];
  return concatenate(firsts.size() * operands[1].size(), out,
                     [&](size_t i, bool) { return step(firsts[i % firsts.size()], operands[1][i / firsts.size()]); });
}

/// `array | .[]` for an array that a native computed from `input`: a path expression cannot go through it.
Outcome items_of_computed(EvalResult<Value> array, const Output& input, const Stream& out) {
  return children_with_paths(computed_output(TRY(std::move(array)), input.path), out);
}

/// Runs `search(compiled, text)` on the input for each combination of pattern and flags values. A path expression
/// cannot go through a match, and fails as it would on `_match_impl(pattern; flags; false) | .[]`.
template <class Search>
Outcome search_each_pair(const NativeCall& call, const Output& input, const Stream& out, const Search& search) {
  return for_each_pair(call, input.value, out, [&](const Value& pattern, const Value& flags) -> Outcome {
    if (!input.path.is_plain()) return items_of_computed(match_impl(input.value, pattern, flags, {}), input, out);
    const String text = TRY(text_to_match(input.value));
    const auto compiled = TRY(cached_regex(pattern, flags));
    return search(*compiled, text);
  });
}

/// Each match object of `pattern` in the input, as `_match_impl(pattern; flags; false) | .[]` gives them.
Outcome matches(const NativeCall& call, Output input, const Stream& out) {
  return search_each_pair(call, input, out, [&](const CompiledRegex& compiled, const String& text) -> Outcome {
    MatchFinder finder(compiled, text, compiled.names.size());
    MatchObjectBuilder builder(compiled, text);
    if (!compiled.global) {
      if (!TRY(finder.next())) return NO_OUTPUT;
      return plain_output(builder.build(finder.groups()));
    }
    while (TRY(finder.next())) TRY(out.put(plain_output(builder.build(finder.groups()))));
    return NO_OUTPUT;
  });
}

/// What `scan` gives for a match: its text if the pattern has no groups, else the texts of the groups.
Value scanned(GroupSpans groups, std::string_view text) {
  if (groups.size() == 1) return group_value(groups.front(), text);
  Array texts;
  texts.reserve_extra(groups.size() - 1);
  for (const std::optional<Span>& group : groups.subspan(1)) texts.push_back(group_value(group, text));
  return texts;
}

/// `_matches(pattern; flags) | if .captures == [] then .string else [.captures[].string] end`, without the objects.
Outcome scans(const NativeCall& call, Output input, const Stream& out) {
  return search_each_pair(call, input, out, [&](const CompiledRegex& compiled, const String& text) -> Outcome {
    MatchFinder finder(compiled, text, compiled.names.size());
    while (TRY(finder.next())) TRY(out.put(plain_output(scanned(finder.groups(), text))));
    return NO_OUTPUT;
  });
}

/// The compiled pattern for each of an array of flags, compiled before any match is sought.
EvalResult<std::vector<std::shared_ptr<const CompiledRegex>>> compile_each(const Value& pattern,
                                                                           const Value& all_flags) {
  std::vector<std::shared_ptr<const CompiledRegex>> compiled;
  for (const Value& flags : TRY(value_as_array(all_flags))) compiled.push_back(TRY(cached_regex(pattern, flags)));
  return compiled;
}

/// The pieces of `text` between the matches, which are those of each of the compiled patterns in turn. Every piece
/// but the last goes to `put`.
template <class Put>
EvalResult<Value> split_text(const String& text, std::span<const std::shared_ptr<const CompiledRegex>> compiled,
                             const Put& put) {
  size_t start = 0;
  for (const auto& regex : compiled) {
    MatchFinder finder(*regex, text, 1);
    while (TRY(finder.next())) {
      const Span match = *finder.groups().front();
      TRY(put(string_from_str(Span{start, std::max(start, match.start)}.in(text))));
      start = match.end;
    }
  }
  return string_from_str(text.view().substr(start));
}

/// The array of the pieces between the matches.
EvalResult<Value> split_impl(Value input, const Value& pattern, const Value& all_flags) {
  const String text = TRY(text_to_match(input));
  const auto compiled = TRY(compile_each(pattern, all_flags));
  Array pieces;
  const auto keep = [&](Value piece) -> EvalResult<void> {
    pieces.push_back(std::move(piece));
    return {};
  };
  pieces.push_back(TRY(split_text(text, compiled, keep)));
  return pieces;
}

/// Each piece between the matches, as `_split_impl(pattern; all_flags) | .[]` gives them.
Outcome splits(const NativeCall& call, Output input, const Stream& out) {
  return for_each_pair(call, input.value, out, [&](const Value& pattern, const Value& all_flags) -> Outcome {
    if (!input.path.is_plain()) return items_of_computed(split_impl(input.value, pattern, all_flags), input, out);
    const String text = TRY(text_to_match(input.value));
    const auto compiled = TRY(compile_each(pattern, all_flags));
    const auto put = [&](Value piece) { return out.put(plain_output(std::move(piece))); };
    return plain_output(TRY(split_text(text, compiled, put)));
  });
}

/// How many groups reach as far as the last one that has a name; at least the whole match.
size_t count_to_last_name(const GroupNames& names) {
  size_t count = names.size();
  while (count > 1 && names[count - 1].empty()) --count;
  return count;
}

Value named_captures(std::span<const Value> names, GroupSpans groups, std::string_view text) {
  ObjectMap captures;
  for (size_t i = 1; i < groups.size(); ++i) {
    if (names[i].is_string()) object_insert(captures, names[i].string(), group_value(groups[i], text));
  }
  return captures;
}

/// The text with each match replaced; result k takes output k of `replacement` at every match that gives so many.
/// Each match is replaced before the next is sought.
EvalResult<std::vector<Value>> substitute(const CompiledRegex& compiled, const String& text,
                                          const CompiledNode& replacement, Env env) {
  MatchFinder finder(compiled, text, count_to_last_name(compiled.regex.group_names()));
  std::vector<Value> results;
  size_t previous = 0;
  while (TRY(finder.next())) {
    const GroupSpans groups = finder.groups();
    const ValueList inserts = TRY(eval_to_values(replacement, env, named_captures(compiled.names, groups, text)));
    if (results.size() < inserts.size()) results.resize(inserts.size(), String());
    for (size_t k = 0; k < inserts.size(); ++k) {
      results[k].string().append(Span{previous, groups.front()->start}.in(text));
      TRY(add_in_place(results[k], inserts[k]));
    }
    previous = groups.front()->end;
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
      {"_match_impl", match_impl}, {"_matches", 2, matches}, {"_scan", 2, scans},
      {"_split_impl", split_impl}, {"_splits", 2, splits},   {"_sub_impl", 3, sub_impl},
  };
  return TABLE;
}

}  // namespace zop
