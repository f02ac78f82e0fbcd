/*
 * Compiles a pattern with its flags, or takes it from a cache, then walks a text match by match
 * and turns each match into an object. `MatchFinder` yields the groups as byte spans;
 * `MatchObjectBuilder` converts these to offsets and lengths in characters, and writes into its
 * previous object again if nobody else holds it. `build_match_objects` runs the two together and
 * collects the results.
 */
#include "zop-core/re/matches.h"

#include "platform/bounded_cache.h"
#include "platform/utf8.h"
#include "vemk/value/tree_builder.h"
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

  // Compares the flags too, which the hash leaves out: one pattern with "g" and with "gi" has one
  // hash but two entries.
  bool operator==(const CacheKey&) const = default;
};

// One pattern is rarely used with more than one set of flags.
struct CacheKeyHash {
  size_t operator()(const CacheKey& key) const { return keyed_hash(key.pattern.view()); }
};

using RegexCache = BoundedCache<std::shared_ptr<const CompiledRegex>, CacheKey, CacheKeyHash>;

// Counts characters, not bytes, so that no character is cut in half. The dots come on top of
// `count`: a limit of 80 gives up to 83 characters.
std::string truncate_chars(const String& text, size_t count) {
  if (character_count(text) <= count) return std::string(text);
  return std::string(slice_characters(text, 0, count)) + "...";
}

EvalResult<CacheKey> key_of(const Value& pattern, const Value& flags) {
  String text = TRY(text_to_match(pattern));
  // Null means no flags; any other value that is not a string is an error.
  if (flags.is_null()) return CacheKey{std::move(text)};
  if (!flags.is_string()) return value_error(flags, "is not a string");
  return CacheKey{std::move(text), lossy_text(flags.string())};
}

EvalResult<CompiledRegex> compile_regex(const CacheKey& key) {
  const std::string_view flags = key.flags;
  if (flags.find_first_not_of("gixnpsl") != flags.npos) return eval_error("{} is not a valid modifier string", flags);
  // Only i, p and x change how the pattern is compiled. The flags g and n are kept beside the
  // regex, for the code that steps through the matches.
  RegexResult<Regex> regex = Regex::compile(
      key.pattern,
      {.case_insensitive = flags.contains('i'), .dot_all = flags.contains('p'), .extended = flags.contains('x')});
  if (!regex) {
    return eval_error("{} (at offset 0) is not a valid regex: {}", truncate_chars(key.pattern, MAX_SHOWN_PATTERN),
                      truncate_chars(String(regex.error()), MAX_SHOWN_REASON));
  }
  std::vector<Value> names;
  // The names are copied out before `regex` is moved from below. A group without a name gets null,
  // so that the index in `names` stays the number of the group.
  for (const std::string& name : regex->group_names()) names.push_back(name.empty() ? Value() : string_from_str(name));
  return CompiledRegex{.regex = std::move(*regex),
                       .global = flags.contains('g'),
                       .ignore_empty = flags.contains('n'),
                       .names = std::move(names)};
}

EvalResult<bool> find(Regex::Search& search, size_t start, GroupSpans groups) {
  const RegexResult<bool> found = search.find(start, groups);
  if (!found) return eval_error("{}", found.error());
  return *found;
}

/// Where the search goes on after `match`; beyond the text if that was the last one.
size_t position_after(Span match, std::string_view text) {
  if (!match.empty()) return match.end;
  // An empty match would be found again at the same place, so the search moves on by one
  // character. In a text of a single two-byte character, an empty match at 0 leads to 2, and one
  // at 2 leads to 3, which is beyond the text and ends the loops of the callers.
  return match.end + (match.end < text.size() ? decode_utf8(text.substr(match.end)).length : 1);
}

/// The bytes of a span that an engine found in `text`.
std::string_view bytes_of(Span span, std::string_view text) {
  return {text.data() + span.start, span.end - span.start};
}

}  // namespace

EvalResult<std::shared_ptr<const CompiledRegex>> cached_regex(const Value& pattern, const Value& flags) {
  // Each thread has a cache of its own, so no lock is needed.
  thread_local RegexCache cache;
  const CacheKey key = TRY(key_of(pattern, flags));
  if (const auto* known = cache.find(key)) return *known;
  // If compiling fails, `TRY` returns before `add`, so errors are not cached. The shared pointer
  // lets a caller go on using the regex whatever becomes of the cache entry.
  return cache.add(key, std::make_shared<const CompiledRegex>(TRY(compile_regex(key))));
}

std::unexpected<EvalError> not_matchable(const Value& value) {
  return value_error(value, "cannot be matched, as it is not a string");
}

EvalResult<bool> has_match(const CompiledRegex& compiled, const String& text) {
  Regex::Search search(compiled.regex, {text, text.is_ascii()});
  // If empty matches count, the first match settles it and no groups are asked for.
  if (!compiled.ignore_empty) return find(search, 0, {});
  std::optional<Span> match;
  // Passes over empty matches until one has content. For a* on "ba", the match at 0 is empty, the
  // search goes on at 1 and finds "a".
  for (size_t start = 0; start <= text.size(); start = position_after(*match, text)) {
    if (!TRY(find(search, start, {&match, 1}))) break;
    if (!match->empty()) return true;
  }
  return false;
}

// `group_count` includes the whole match as group 0 and must be at least 1, as `next` reads the
// front of `groups_`.
MatchFinder::MatchFinder(const CompiledRegex& compiled, const String& text, size_t group_count)
    : text_(text),
      global_(compiled.global),
      ignore_empty_(compiled.ignore_empty),
      search_(compiled.regex, {text, text.is_ascii()}),
      groups_(group_count) {}

EvalResult<bool> MatchFinder::next() {
  while (start_ <= text_.size()) {
    if (!TRY(find(search_, start_, groups_))) {
      // A start beyond the text makes later calls return false without another search.
      start_ = text_.size() + 1;
      return false;
    }
    const Span match = *groups_.front();
    // Without the g flag the first match is also the last, even if it is empty and then ignored:
    // the loop ends and the result is false.
    start_ = global_ ? position_after(match, text_) : text_.size() + 1;
    if (!match.empty()) return true;
    if (!ignore_empty_) {
      // In an empty match each group is given the span of the match, so that one which took no
      // part yields an empty string instead of null.
      std::ranges::fill(groups_, match);
      return true;
    }
  }
  return false;
}

// What the builders of a thread share: the keys of every object, and the room in which the captures of a match are
// gathered, so that their array is allocated once, at its size. Building calls no filter, so that one builder at a
// time uses it.
struct MatchObjectBuilder::Shared {
  String offset{"offset"};
  String length{"length"};
  String string{"string"};
  String name{"name"};
  String captures{"captures"};
  ScratchStack<Value> items;
};

MatchObjectBuilder::Shared& MatchObjectBuilder::thread_shared() {
  thread_local Shared shared;
  return shared;
}

MatchObjectBuilder::MatchObjectBuilder(const CompiledRegex& compiled, const String& text)
    : text_(text), is_ascii_(text.is_ascii()), cursor_(text), names_(compiled.names), shared_(thread_shared()) {}

// Reuses the last object if it can, or else makes a new one and remembers it for the next call.
Value MatchObjectBuilder::build(GroupSpans groups) {
  if (refill(groups)) {
    kept_in_a_row_ = 0;
    return last_;
  }
  // The filter kept the last object.
  if (!last_.is_null() && ++kept_in_a_row_ == MAX_KEPT_IN_A_ROW) last_ = Value();
  // Captures are pushed above `mark`, and `finish` makes an array of those.
  const size_t mark = shared_.items.size();
  for (size_t i = 1; i < groups.size(); ++i) {
    shared_.items.push(groups[i] ? describe(groups[i], shared_.name, names_[i]) : absent_capture(i));
  }
  Value made = describe(groups.front(), shared_.captures, shared_.items.finish<Array>(mark));
  if (kept_in_a_row_ < MAX_KEPT_IN_A_ROW) last_ = made;
  return made;
}

// `last_` is itself a holder, so being unique means that the caller has let go of the object. Both
// tests that return false come before any write, so a refusal leaves the object as it was.
bool MatchObjectBuilder::refill(GroupSpans groups) {
  if (!last_.is_object() || !last_.object().is_unique()) return false;
  // Position 3 is where `describe` puts its last entry, here the captures.
  Array& captures = last_.object().mutable_value(3).array();
  if (!captures.is_unique()) return false;
  const std::span<Value> items = captures.mutable_items();
  for (size_t i = 1; i < groups.size(); ++i) {
    Value& capture = items[i - 1];
    if (!groups[i]) {
      capture = absent_capture(i);
    } else if (capture.object().is_unique()) {  // never one of the absent captures, which the builder keeps
      redescribe(capture.object(), *groups[i]);
    } else {
      capture = describe(groups[i], shared_.name, names_[i]);
    }
  }
  redescribe(last_.object(), *groups.front());
  return true;
}

// In ASCII text bytes and characters coincide. Otherwise the cursor counts: in "éa" the 'a' is at
// byte 2 but has offset 1.
size_t MatchObjectBuilder::offset_of(Span span) { return is_ascii_ ? span.start : cursor_.index_of(span.start); }

size_t MatchObjectBuilder::length_of(Span span) const {
  return is_ascii_ ? span.end - span.start : count_code_points(bytes_of(span, text_));
}

// Makes an object for a whole match or a capture, which differ only in the fourth entry. An absent
// span gives offset -1, length 0 and a null string. `refill` and `redescribe` address the values
// by position, so the order of the entries must not change.
Value MatchObjectBuilder::describe(std::optional<Span> span, const String& last_key, Value last) {
  // The entries are made where they lie and handed over as bytes, so that nothing is moved or destroyed on the way.
  union Room {
    // The empty constructor and destructor stop the union from managing its entries; all four have
    // to be constructed below before they are handed over.
    Room() {}
    ~Room() {}
    Entry entries[4];
  } room;
  std::construct_at(&room.entries[0], shared_.offset, span ? count_value(offset_of(*span)) : Value::from_f64(-1));
  std::construct_at(&room.entries[1], shared_.length, count_value(span ? length_of(*span) : 0));
  std::construct_at(&room.entries[2], shared_.string, group_value(span, text_));
  std::construct_at(&room.entries[3], last_key, std::move(last));
  return ObjectMap::relocated_from(room.entries);
}

// Leaves the fourth value alone: a capture keeps its name, and `refill` has already updated the
// captures of a match.
void MatchObjectBuilder::redescribe(ObjectMap& object, Span span) {
  object.mutable_value(0) = count_value(offset_of(span));
  object.mutable_value(1) = count_value(length_of(span));
  // Most matches of a pattern take as many bytes as the one before. A text of one byte is shared, and never unique.
  Value& string = object.mutable_value(2);
  const std::string_view bytes = bytes_of(span, text_);
  // A new string is made only if the old one cannot be overwritten.
  if (bytes.size() < 2 || !string.is_string() || !string.string().overwrite(bytes)) string = group_value(span, text_);
}

Value MatchObjectBuilder::absent_capture(size_t group) {
  // Indexed by group number, so slot 0 stays unused. An absent capture depends only on the name of
  // its group, so one object serves all matches.
  if (absent_captures_.empty()) absent_captures_.resize(names_.size());
  Value& capture = absent_captures_[group];
  if (capture.is_null()) capture = describe(std::nullopt, shared_.name, names_[group]);
  return capture;
}

Value group_value(std::optional<Span> span, std::string_view text) {
  if (!span) return {};
  const std::string_view group = bytes_of(*span, text);
  if (group.size() != 1 || static_cast<unsigned char>(group[0]) >= 0x80) return string_from_str(group);
  // Strings of one ASCII character are made once per thread and then shared. An empty slot is one
  // not yet filled, as a filled one holds a character.
  thread_local std::array<String, 128> characters;
  String& character = characters[static_cast<unsigned char>(group[0])];
  if (character.empty()) character = String(group);
  return character;
}

EvalResult<Array> build_match_objects(const CompiledRegex& compiled, const String& text) {
  MatchFinder finder(compiled, text, compiled.names.size());
  MatchObjectBuilder builder(compiled, text);
  // The array holds on to each object, so the builder finds none to reuse and gives up trying
  // after a few.
  Array objects;
  while (TRY(finder.next())) objects.push_back(builder.build(finder.groups()));
  return objects;
}

}  // namespace zop
