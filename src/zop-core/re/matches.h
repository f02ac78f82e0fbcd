// Regular expressions as the filter language uses them: flag letters, a cache, and matches as values.
#pragma once

#include <memory>

#include "zop-core/re/character_cursor.h"
#include "zop-core/re/regex.h"
#include "zop-core/val/error.h"
#include "zop-core/val/text.h"

namespace zop {

struct CompiledRegex {
  Regex regex;
  bool global = false;        ///< every match is wanted, not only the first
  bool ignore_empty = false;  ///< matches of no length are dropped
  std::vector<Value> names;   ///< of each group as a string, or null; shared by all the match objects
};

/// Compiles a pattern, unless this thread has done so lately. `flags` is null or a string of the letters g, i, x, n, p,
/// s and l.
EvalResult<std::shared_ptr<const CompiledRegex>> cached_regex(const Value& pattern, const Value& flags);

/// The error for a text or a pattern that is not a string.
[[gnu::cold]] std::unexpected<EvalError> not_matchable(const Value& value);

/// The lossy text of `value`, which must be a string.
inline EvalResult<String> text_to_match(const Value& value) {
  if (!value.is_string()) return not_matchable(value);
  return lossy_text(value.string());
}

/// Whether there is any match that is not dropped.
EvalResult<bool> has_match(const CompiledRegex& compiled, const String& text);

/// The matches that are not dropped, one search at a time, each from where the last one ended.
class MatchFinder {
 public:
  /// Reports the first `group_count` groups of each match, of which the whole match is the first. Neither `compiled`
  /// nor `text` may go before the finder.
  MatchFinder(const CompiledRegex& compiled, const String& text, size_t group_count);

  /// Finds the next match; false after the last. In an empty match every group counts as empty.
  EvalResult<bool> next();

  /// The spans that `next` found.
  GroupSpans groups() { return groups_; }

 private:
  std::string_view text_;
  bool global_;
  bool ignore_empty_;
  Regex::Search search_;
  std::vector<std::optional<Span>> groups_;
  size_t start_ = 0;  ///< beyond the text once there can be no further match
};

/// Makes an object for each match in one text, with its offset, length, string and captures. Offsets and lengths
/// count characters, and cost the distance from those of the match before.
///
/// A filter that takes each match in turn and lets it go before it asks for the next leaves the builder as the only
/// owner of the last object. The builder then fills that object again in place, which no one else can see: so a long
/// run of matches costs the allocations of one object, not five for each match. Holding the last object costs a little
/// when the filter keeps them all, so the builder stops once it has seen the filter keep a good many in a row.
class MatchObjectBuilder {
 public:
  /// Neither `compiled` nor `text` may go before the builder.
  MatchObjectBuilder(const CompiledRegex& compiled, const String& text);

  /// `groups` holds a span for each group of the pattern.
  Value build(GroupSpans groups);

 private:
  struct Shared;
  static Shared& thread_shared();

  /// After this many objects in a row that the filter kept, the builder holds none.
  static constexpr uint32_t MAX_KEPT_IN_A_ROW = 16;

  size_t offset_of(Span span);
  size_t length_of(Span span) const;
  Value describe(std::optional<Span> span, const String& last_key, Value last);
  /// Gives the last object the members of this match, unless someone else holds it or its array of captures.
  bool refill(GroupSpans groups);
  /// Sets the offset, length and string of an object that `describe` made.
  void redescribe(ObjectMap& object, Span span);
  /// The capture of a group that took no part, which is the same in every match.
  Value absent_capture(size_t group);

  std::string_view text_;
  bool is_ascii_;  ///< so that offsets and lengths are those of the bytes
  re::CharacterCursor cursor_;
  std::span<const Value> names_;
  std::vector<Value> absent_captures_;  ///< null until made, or empty until the first is needed
  Shared& shared_;
  Value last_;  ///< the object that `build` gave last, or null
  uint32_t kept_in_a_row_ = 0;
};

/// The objects of all the matches.
EvalResult<Array> build_match_objects(const CompiledRegex& compiled, const String& text);

/// The text of a group, or null if it took no part. The texts of a single ASCII character are shared, for a pattern
/// often has groups of one character.
Value group_value(std::optional<Span> span, std::string_view text);

}  // namespace zop
