// Two runs of bytes, split at a NUL, that steer the making of a plain pattern and of a text. zop and RE2 must match
// them alike: the same whole match and the same span or absence of every group, from each start that a global search
// takes.
//
// The pattern keeps to the syntax that means the same in both. There is no \d, \w or \s; a case-blind part holds only
// ASCII; and \b and \B come only with texts whose non-ASCII characters are word characters in neither. Texts are
// short, or repeated to many kilobytes so that every machine that zop may choose gets to run, and some are ASCII,
// for which zop builds another form of the pattern. Patterns with more groups than zop lets RE2 take go to zop's own
// machines.

#include <re2/re2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "split_input.h"
#include "zop-core/re/regex.h"

namespace {

using zop::Span;

constexpr size_t MAX_DEPTH = 3;
constexpr size_t MAX_PIECES = 4;
constexpr size_t MAX_COUNT = 3;
/// One more group than zop lets RE2 take.
constexpr size_t MANY_GROUPS = 251;
constexpr size_t MAX_UNIT_CHARS = 24;
constexpr size_t MAX_TEXT_TAIL = 4;
constexpr std::array TEXT_SIZES = {0UZ, 2'000UZ, 40'000UZ};  ///< the least that a text is repeated to, if any
constexpr size_t MAX_SEARCHES = 6;
constexpr int64_t RE2_MEMORY = 10 << 20;
constexpr size_t SHOWN_TEXT = 300;

// Literals as the pattern writes them, and the characters of texts. The ASCII ones come first, so that a list cut
// short holds only those.
constexpr std::array<const char*, 12> LITERALS = {"a", "b", "c", "A", " ", "-", "\\n", "\\.", "—", "→", "é", "日"};
constexpr std::array<const char*, 6> CASE_BLIND_LITERALS = {"a", "b", "c", "A", "B", "-"};
constexpr std::array<const char*, 8> CLASS_ITEMS = {"a", "b-c", "A-Z", " ", "a-z", "—-→", "à-ÿ", "一-龥"};
constexpr size_t ASCII_CLASS_ITEMS = 5;
constexpr std::array<const char*, 7> ANCHORS = {"^", "$", "\\A", "\\z", "(?m:^)", "(?m:$)", "\\b"};
constexpr std::array<const char*, 11> TEXT_CHARS = {"a", "b", "c", "A", "B", " ", "\n", "-", "—", "→", "€"};
constexpr size_t ASCII_TEXT_CHARS = 8;
constexpr std::array<const char*, 3> WORD_TEXT_CHARS = {"é", "日", "ß"};  ///< word characters to zop but not to RE2

/// Choices read from the fuzzer's bytes, and then always the first choice, which is the simplest.
class Choices {
 public:
  explicit Choices(std::string_view bytes) : bytes_(bytes) {}

  size_t pick(size_t count) { return used_ < bytes_.size() ? static_cast<uint8_t>(bytes_[used_++]) % count : 0; }
  bool one_in(size_t count) { return count > 0 && pick(count) == count - 1; }

  template <size_t N>
  const char* among(const std::array<const char*, N>& items, size_t count = N) {
    return items[pick(count)];
  }

 private:
  std::string_view bytes_;
  size_t used_ = 0;
};

/// Writes a pattern by a small grammar, one function for each construct.
class PatternMaker {
 public:
  PatternMaker(Choices& choices, bool word_boundaries) : choices_(choices), word_boundaries_(word_boundaries) {}

  std::string make() {
    alternation(0);
    if (choices_.one_in(8)) add_many_groups();
    return std::move(pattern_);
  }

 private:
  void alternation(size_t depth) {
    sequence(depth);
    for (size_t branches = choices_.pick(3); branches > 0; --branches) {
      pattern_ += '|';
      sequence(depth);  // may be empty
    }
  }

  void sequence(size_t depth) {
    for (size_t pieces = choices_.pick(MAX_PIECES + 1); pieces > 0; --pieces) piece(depth);
  }

  void piece(size_t depth) {
    if (choices_.one_in(8)) return anchor();
    atom(depth);
    if (choices_.one_in(2)) quantifier();
  }

  void atom(size_t depth) {
    switch (choices_.pick(depth < MAX_DEPTH ? 5 : 4)) {
      case 0:
      case 1: return literal();
      case 2: return dot();
      case 3: return char_class();
      default: return group(depth + 1);
    }
  }

  void literal() { pattern_ += case_blind_ ? choices_.among(CASE_BLIND_LITERALS) : choices_.among(LITERALS); }

  void dot() { pattern_ += choices_.one_in(3) ? "(?s:.)" : "."; }

  void char_class() {
    pattern_ += choices_.one_in(3) ? "[^" : "[";
    for (size_t items = choices_.pick(3) + 1; items > 0; --items) {
      pattern_ += choices_.among(CLASS_ITEMS, case_blind_ ? ASCII_CLASS_ITEMS : CLASS_ITEMS.size());
    }
    pattern_ += ']';
  }

  void group(size_t depth) {
    const bool was_case_blind = case_blind_;
    switch (choices_.pick(4)) {
      case 0: pattern_ += '('; break;
      case 1: pattern_ += "(?:"; break;
      case 2: pattern_ += "(?P<g" + std::to_string(++names_) + ">"; break;
      default: pattern_ += "(?i:"; case_blind_ = true;
    }
    alternation(depth);
    pattern_ += ')';
    case_blind_ = was_case_blind;
  }

  void quantifier() {
    const size_t low = choices_.pick(MAX_COUNT + 1);
    const size_t high = low + choices_.pick(MAX_COUNT);
    switch (choices_.pick(6)) {
      case 0: pattern_ += '*'; break;
      case 1: pattern_ += '+'; break;
      case 2: pattern_ += '?'; break;
      case 3: pattern_ += "{" + std::to_string(low) + "}"; break;
      case 4: pattern_ += "{" + std::to_string(low) + ",}"; break;
      default: pattern_ += "{" + std::to_string(low) + "," + std::to_string(high) + "}";
    }
    if (choices_.one_in(3)) pattern_ += '?';
  }

  void anchor() {
    const char* anchor = choices_.among(ANCHORS, word_boundaries_ ? ANCHORS.size() : ANCHORS.size() - 1);
    pattern_ += anchor;
    if (anchor == ANCHORS.back() && choices_.one_in(2)) pattern_.back() = 'B';
  }

  // Nested, each group spans the whole match; in a row before the pattern, each is empty at its start.
  void add_many_groups() {
    const size_t count = MANY_GROUPS + choices_.pick(50);
    if (choices_.one_in(2)) {
      pattern_ = std::string(count, '(') + "(?:" + pattern_ + ")" + std::string(count, ')');
    } else {
      std::string row;
      for (size_t i = 0; i < count; ++i) row += "()";
      pattern_ = row + "(?:" + pattern_ + ")";
    }
  }

  Choices& choices_;
  bool word_boundaries_;
  bool case_blind_ = false;
  size_t names_ = 0;
  std::string pattern_;
};

void add_text_chars(Choices& choices, size_t count, bool ascii_only, bool word_boundaries, std::string& text) {
  for (; count > 0; --count) {
    if (!ascii_only && !word_boundaries && choices.one_in(6)) {
      text += choices.among(WORD_TEXT_CHARS);
    } else {
      text += choices.among(TEXT_CHARS, ascii_only ? ASCII_TEXT_CHARS : TEXT_CHARS.size());
    }
  }
}

/// A unit of a few characters, repeated to one of the sizes, and a few more characters, so that a match can end
/// inside the last unit.
std::string make_text(Choices& choices, bool ascii_only, bool word_boundaries) {
  std::string unit;
  add_text_chars(choices, choices.pick(MAX_UNIT_CHARS + 1), ascii_only, word_boundaries, unit);
  const size_t size = TEXT_SIZES[choices.pick(TEXT_SIZES.size())];
  std::string text = unit;
  while (!unit.empty() && text.size() < size) text += unit;
  add_text_chars(choices, choices.pick(MAX_TEXT_TAIL + 1), ascii_only, word_boundaries, text);
  return text;
}

std::string describe(std::optional<Span> span) {
  return span ? "[" + std::to_string(span->start) + ", " + std::to_string(span->end) + ")" : "none";
}

std::optional<Span> span_in(const std::string& text, re2::StringPiece piece) {
  if (piece.data() == nullptr) return std::nullopt;
  const auto start = static_cast<size_t>(piece.data() - text.data());
  return Span{start, start + piece.size()};
}

/// Compares searches of zop's with RE2's, and aborts on a difference.
class Comparison {
 public:
  Comparison(const std::string& pattern, const std::string& text, const zop::Regex& regex, const RE2& re2)
      : pattern_(pattern), text_(text), regex_(regex), re2_(re2) {}

  /// The whole match, if any, from `start` with `count` spans asked for. RE2 looks at bytes, and so may find an empty
  /// match inside a character, where \B holds between two of its bytes; that makes the case incomparable.
  std::optional<Span> search(size_t start, size_t count) {
    std::vector<std::optional<Span>> ours(count);
    const zop::RegexResult<bool> found = regex_.search({.text = text_, .is_ascii = zop::is_ascii(text_)}, start, ours);
    if (!found) fail(start, "zop fails the search: " + found.error());
    std::vector<re2::StringPiece> theirs(count);
    if (!re2_.Match(text_, start, text_.size(), RE2::UNANCHORED, theirs.data(), static_cast<int>(count))) {
      if (*found) fail(start, "zop matches " + describe(ours.empty() ? std::nullopt : ours[0]) + ", RE2 does not");
      return std::nullopt;
    }
    if (count > 0 && !is_char_boundary(theirs[0].data() - text_.data())) {
      comparable_ = false;
      return std::nullopt;
    }
    if (!*found) fail(start, "RE2 matches " + describe(span_in(text_, theirs[0])) + ", zop does not");
    for (size_t i = 0; i < count; ++i) {
      if (ours[i] != span_in(text_, theirs[i])) {
        fail(start, "group " + std::to_string(i) + " of " + std::to_string(count) + ": zop " + describe(ours[i]) +
                        ", RE2 " + describe(span_in(text_, theirs[i])));
      }
    }
    return count > 0 ? ours[0] : Span{start, start};
  }

  bool comparable() const { return comparable_; }

 private:
  bool is_char_boundary(size_t offset) const {
    return offset == text_.size() || !zop::is_continuation_byte(text_[offset]);
  }

  [[noreturn]] void fail(size_t start, const std::string& what) const {
    std::fprintf(stderr, "pattern: %s\ntext (%zu bytes): %s\nstart: %zu\n%s\n", pattern_.c_str(), text_.size(),
                 text_.substr(0, SHOWN_TEXT).c_str(), start, what.c_str());
    std::abort();
  }

  const std::string& pattern_;
  const std::string& text_;
  const zop::Regex& regex_;
  const RE2& re2_;
  bool comparable_ = true;
};

bool is_size_limit(const std::string& error) {
  return error.find("size") != std::string::npos || error.find("too big") != std::string::npos;
}

/// Where a global search goes on after `match`.
size_t position_after(Span match, const std::string& text) {
  if (!match.empty()) return match.end;
  return match.end + (match.end < text.size() ? zop::decode_utf8(std::string_view(text).substr(match.end)).length : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [pattern_bytes, text_bytes] = zop::split_input<2>(data, size);
  Choices pattern_choices(pattern_bytes);
  Choices text_choices(text_bytes);
  const bool word_boundaries = text_choices.one_in(3);
  const bool ascii_only = text_choices.one_in(3);
  const std::string pattern = PatternMaker(pattern_choices, word_boundaries).make();
  const std::string text = make_text(text_choices, ascii_only, word_boundaries);

  RE2::Options options;
  options.set_max_mem(RE2_MEMORY);
  options.set_log_errors(false);
  const RE2 re2(pattern, options);
  if (!re2.ok()) return 0;
  const zop::RegexResult<zop::Regex> regex = zop::Regex::compile(pattern);
  if (!regex) {
    std::fprintf(stderr, "pattern: %s\nzop refuses it: %s\n", pattern.c_str(), regex.error().c_str());
    if (is_size_limit(regex.error())) return 0;
    std::abort();
  }
  const size_t groups = regex->group_names().size();
  if (groups != static_cast<size_t>(re2.NumberOfCapturingGroups()) + 1) {
    std::fprintf(stderr, "pattern: %s\nzop counts %zu groups, RE2 %d\n", pattern.c_str(), groups - 1,
                 re2.NumberOfCapturingGroups());
    std::abort();
  }

  // The whole match alone, and whether there is one, which zop may ask other machines.
  Comparison comparison(pattern, text, *regex, re2);
  comparison.search(0, 1);
  if (!comparison.comparable()) return 0;
  comparison.search(0, 0);
  size_t start = 0;
  for (size_t searches = 0; searches < MAX_SEARCHES && start <= text.size(); ++searches) {
    const std::optional<Span> match = comparison.search(start, groups);
    if (!match) break;
    start = position_after(*match, text);
  }
  return 0;
}
