/*
 * Checks an I-Regexp and rewrites it for the `Regex` engine in one pass from left to right, then
 * matches text with the compiled result. The translator takes pieces off the pattern while it
 * appends to its output, and the first piece that fits no rule makes the whole pattern invalid.
 * Matching goes through a cache kept per thread, under the pattern and its extent together,
 * because anchoring changes the compiled text. To the caller an invalid pattern is no error: it
 * matches nothing.
 */
#include "zop-core/jsonpath/iregexp.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "platform/ascii.h"
#include "platform/bounded_cache.h"
#include "platform/utf8.h"
#include "zop-core/re/regex.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

// Bounds the groups open at one time, not their total: 100 nested groups pass, and the 101st makes
// the pattern invalid.
constexpr size_t MAX_GROUP_DEPTH = 100;

/// How many patterns a thread keeps compiled; a pattern that is used both anchored and not counts twice.
constexpr size_t MAX_CACHED_PATTERNS = 257;

// The name between the braces must equal one of these, case included: \p{Lu} passes, while \p{lu}
// and \p{Cs} make the pattern invalid.
constexpr std::string_view CATEGORIES[] = {
    "L",  "Ll", "Lm", "Lo", "Lt", "Lu", "M",  "Mc", "Me", "Mn", "N",  "Nd", "Nl", "No", "P",  "Pc", "Pd", "Pe",
    "Pf", "Pi", "Po", "Ps", "Z",  "Zl", "Zp", "Zs", "S",  "Sc", "Sk", "Sm", "So", "C",  "Cc", "Cf", "Cn", "Co",
};

/// Each step takes its piece off the front of the pattern, writes its translation and tells whether it was valid.
class Translator {
 public:
  explicit Translator(std::string_view pattern) : rest_(pattern) {}

  std::optional<std::string> translate() && {
    size_t depth = 0;
    while (!rest_.empty()) {
      if (copy("|")) continue;
      if (consume("(")) {
        if (++depth > MAX_GROUP_DEPTH) return std::nullopt;
        regex_ += "(?:";
        continue;
      }
      // A quantifier may follow an atom or a closed group. After "(" or "|" the loop has skipped
      // this step, so a "*" there reaches `atom()`, which refuses it. A ")" with no open group
      // fails because the depth is 0.
      const bool is_atom = copy(")") ? depth-- > 0 : atom();
      if (!is_atom || !quantifier()) return std::nullopt;
    }
    if (depth > 0) return std::nullopt;
    return std::move(regex_);
  }

 private:
  bool atom() {
    if (consume(".")) {
      regex_ += R"([^\n\r])";
      return true;
    }
    if (copy("[")) return bracket_class();
    return at_category() ? category() : character("*+?{}]").has_value();
  }

  // Takes one quantifier at most and succeeds when there is none. In "a**" the second "*" is left
  // for `atom()`, which refuses it.
  bool quantifier() {
    if (copy("*") || copy("+") || copy("?") || !copy("{")) return true;
    if (!copy_digits()) return false;
    if (copy(",")) copy_digits();
    return copy("}");
  }

  bool bracket_class() {
    copy("^");
    bool first = true;
    do {
      // A hyphen stands for itself only right after "[" or "[^", or right before "]". Elsewhere
      // `range()` refuses it as a first character.
      if (rest_.starts_with(first ? "-" : "-]")) {
        character("");
      } else if (!(at_category() ? category() : range())) {
        return false;
      }
      first = false;
    } while (!copy("]"));
    return true;
  }

  bool range() {
    const std::optional<char32_t> low = character("-[]");
    // In "[a-]" the hyphen ends no range: "a" stands alone, and the next round of
    // `bracket_class()` takes the "-".
    if (!low || rest_.starts_with("-]") || !copy("-")) return low.has_value();
    // An empty optional is less than any character, so a bad upper end fails here just as the
    // reversed "z-a" does.
    return character("-[]") >= low;
  }

  bool at_category() const { return rest_.starts_with("\\p{") || rest_.starts_with("\\P{"); }

  bool category() {
    const size_t end = rest_.find('}');
    if (end == std::string_view::npos || std::ranges::count(CATEGORIES, rest_.substr(3, end - 3)) == 0) return false;
    return copy(rest_.substr(0, end + 1));
  }

  /// One that stands for itself, or an escape. It is written as a number, which means the same in any context.
  std::optional<char32_t> character(std::string_view forbidden) {
    const bool escaped = consume("\\");
    if (rest_.empty()) return std::nullopt;
    Utf8Char next = decode_utf8(rest_);
    if (escaped) {
      const size_t found = std::string_view(R"(nrt()*+-.?[\]^{|})").find(rest_.front());
      if (found == std::string_view::npos) return std::nullopt;
      // The first three letters in the list are n, r and t, whose escapes mean control characters:
      // "\n" is written as \x{a}. The others stand for themselves.
      if (found < 3) next.code = U"\n\r\t"[found];
    } else if (forbidden.contains(rest_.front())) {
      return std::nullopt;
    }
    rest_.remove_prefix(next.length);
    regex_ += fmt::format("\\x{{{:x}}}", static_cast<uint32_t>(next.code));
    return next.code;
  }

  bool copy_digits() {
    const std::string_view digits(rest_.begin(), std::ranges::find_if_not(rest_, is_digit));
    return !digits.empty() && copy(digits);
  }

  bool consume(std::string_view token) {
    if (!rest_.starts_with(token)) return false;
    rest_.remove_prefix(token.size());
    return true;
  }

  bool copy(std::string_view token) {
    if (!consume(token)) return false;
    regex_ += token;
    return true;
  }

  std::string_view rest_;
  std::string regex_;
};

struct PatternKey {
  String pattern;
  RegexExtent extent;

  bool operator==(const PatternKey&) const = default;
};

struct PatternKeyHash {
  size_t operator()(const PatternKey& key) const {
    return keyed_hash(key.pattern.view()) + std::to_underlying(key.extent);
  }
};

std::optional<Regex> compile_iregexp(std::string_view pattern, RegexExtent extent) {
  const std::optional<std::string> text = iregexp_to_regex(pattern);
  if (!text) return std::nullopt;
  // The group puts both anchors around all alternatives. Without it "a|b" would become "\Aa|b\z",
  // which also finds a leading "a" with more text after it.
  RegexResult<Regex> regex = Regex::compile(extent == RegexExtent::WholeText ? "\\A(?:" + *text + ")\\z" : *text);
  if (!regex) return std::nullopt;
  return *std::move(regex);
}

}  // namespace

std::optional<std::string> iregexp_to_regex(std::string_view pattern) { return Translator(pattern).translate(); }

bool iregexp_matches(const String& pattern, const String& text, RegexExtent extent) {
  thread_local BoundedCache<std::optional<Regex>, PatternKey, PatternKeyHash, MAX_CACHED_PATTERNS> cache;
  const PatternKey key{pattern, extent};
  const std::optional<Regex>* regex = cache.find(key);
  // A pattern that does not compile is kept too, as an empty optional, so its repeated use costs a
  // lookup and no new translation.
  if (!regex) regex = &cache.add(key, compile_iregexp(lossy_text(pattern), extent));
  const String subject = lossy_text(text);
  return *regex && (*regex)->search({.text = subject, .is_ascii = subject.is_ascii()}).value_or(false);
}

}  // namespace zop
