/*
 * Decides which code points a character class holds, in two ways: for the backtracking dialect it
 * walks the nested brackets for one code point at a time, and for the linear dialect it flattens
 * them into a single `CodeSet`. Both begin at the last set of the class, take a set as an
 * intersection of unions, and go through `with_stack` for a bracket within a bracket. Sets
 * combined from several properties are built on first use and then kept, so references to them
 * stay valid.
 */
#include "zop-core/re/char_class.h"

#include <algorithm>

#include "platform/ascii.h"
#include "platform/stack.h"
#include "zop-core/re/unicode.h"

namespace zop::re {
namespace {

// The result of the lookup is dereferenced unchecked, so `name` must be a property that
// `find_property` knows.
const CodeSet& property(std::string_view name) { return *find_property(name); }

CodeSet ranges(std::initializer_list<CodeRange> list) { return CodeSet(list); }

/// The set that `build` gives, built on first use. Each lambda has a type, and so a set, of its own.
template <class Build>
const CodeSet& once(Build build) {
  static const CodeSet set = build();
  return set;
}

const CodeSet& digits(Dialect dialect) {
  if (dialect == Dialect::Linear) return once([] { return property("Nd"); });
  return once([] { return property("N"); });
}

const CodeSet& word_characters(Dialect dialect) {
  // `posix_class` leads back to this function only for "word", not for "alnum", so the static set
  // is not entered again while it is being built.
  if (dialect == Dialect::Backtracking) return once([] { return posix_class("alnum") | ranges({{'_', '_'}}); });
  return once([] {
    return property("Alphabetic") | property("M") | property("Nd") | property("Pc") | property("Join_Control");
  });
}

const CodeSet& perl_class(char letter, Dialect dialect) {
  switch (letter) {
    case 'd': return digits(dialect);
    case 'w': return word_characters(dialect);
    case 's': return once([] { return property("White_Space"); });
    // Left for \h, the hexadecimal digits.
    default: return once([] { return ranges({{'0', '9'}, {'A', 'F'}, {'a', 'f'}}); });
  }
}

bool operands_match(const CharClass& owner, const BtClassSet& set, char32_t code);

bool bt_class_item_matches(const CharClass& owner, const BtClassItem& item, char32_t code) {
  if (const auto* range = std::get_if<CodeRange>(&item)) return code >= range->low && code <= range->high;
  if (const auto* named = std::get_if<NamedClass>(&item)) return named->members->contains(code) != named->negated;
  if (const auto* perl = std::get_if<PerlClass>(&item)) {
    return perl_class(perl->letter, Dialect::Backtracking).contains(code) != perl->negated;
  }
  const BtClassSet& nested = owner.sets[std::get<NestedClass>(item).index];
  // `operands_match` ignores negation, so that of the nested set is applied here.
  return with_stack([&] { return operands_match(owner, nested, code); }) != nested.negated;
}

// Leaves `set.negated` to the caller. With the operands a-z and a negated nested set of vowels,
// 'b' passes both, while 'e' fails the second. An operand without items matches nothing.
bool operands_match(const CharClass& owner, const BtClassSet& set, char32_t code) {
  const auto matches = [&](const BtClassItem& item) { return bt_class_item_matches(owner, item, code); };
  return std::ranges::all_of(set.operands, [&](const auto& items) { return std::ranges::any_of(items, matches); });
}

CodeSet negate_if(bool negated, const CodeSet& set) { return negated ? ~set : set; }

CodeSet resolve_set(const CharClass& owner, const BtClassSet& set);

// Case variants are added before any negation, so that a negated item rejects all the variants of what it names.
CodeSet resolve_operand(const CharClass& owner, std::span<const BtClassItem> items) {
  const auto in_any_case = [&](const CodeSet& set) { return owner.case_insensitive ? with_case_variants(set) : set; };
  std::vector<CodeRange> listed;
  CodeSet others;
  for (const BtClassItem& item : items) {
    if (const auto* range = std::get_if<CodeRange>(&item)) {
      // Plain ranges are gathered and made into one set at the end, which spares a union for each
      // of them.
      listed.push_back(*range);
    } else if (const auto* named = std::get_if<NamedClass>(&item)) {
      others = others | negate_if(named->negated, in_any_case(*named->members));
    } else if (const auto* perl = std::get_if<PerlClass>(&item)) {
      // Unlike a named class, a Perl class gets no case variants, even if the class ignores case.
      others = others | negate_if(perl->negated, perl_class(perl->letter, Dialect::Linear));
    } else {
      others = others | with_stack([&] { return resolve_set(owner, owner.sets[std::get<NestedClass>(item).index]); });
    }
  }
  return others | in_any_case(CodeSet(std::move(listed)));
}

CodeSet resolve_set(const CharClass& owner, const BtClassSet& set) {
  // `front` requires at least one operand. The negation comes last, so that it covers the whole
  // intersection.
  CodeSet members = resolve_operand(owner, set.operands.front());
  for (const auto& items : std::span(set.operands).subspan(1)) members = members & resolve_operand(owner, items);
  return negate_if(set.negated, members);
}

}  // namespace

const CodeSet& posix_class(std::string_view name) {
  if (name == "alpha") return property("Alphabetic");
  if (name == "upper") return property("Uppercase");
  if (name == "lower") return property("Lowercase");
  if (name == "space") return property("White_Space");
  if (name == "cntrl") return property("Cc");
  if (name == "ascii") return property("ASCII");
  if (name == "xdigit") return property("ASCII_Hex_Digit");
  if (name == "word") return word_characters(Dialect::Backtracking);
  if (name == "alnum") return once([] { return property("Alphabetic") | property("N"); });
  if (name == "print") return once([] { return ~property("Cc"); });
  if (name == "graph") return once([] { return ~(property("Cc") | property("White_Space")); });
  // Only the ten ASCII digits, so narrower than `digits`, which takes a whole Unicode category.
  if (name == "digit") return once([] { return ranges({{'0', '9'}}); });
  if (name == "blank") return once([] { return ranges({{'\t', '\t'}, {' ', ' '}}); });
  if (name == "punct") return once([] { return ranges({{'!', '/'}, {':', '@'}, {'[', '`'}, {'{', '~'}}); });
  return once([] { return CodeSet(); });
}

bool is_word_character(char32_t code, Dialect dialect) {
  // Below 0x80 the dialects agree on letters, digits and the underscore, so no set has to be
  // searched.
  return code < 0x80 ? is_alnum(static_cast<int>(code)) || code == '_' : word_characters(dialect).contains(code);
}

// Tries `code` itself and then its case variants, and negates only the final answer. For a negated
// class of 'a' that ignores case, 'A' is not listed but its variant 'a' is, so 'A' is rejected;
// negating each try on its own would let it in.
bool bt_class_matches(const CharClass& char_class, char32_t code) {
  const BtClassSet& set = char_class.sets.back();
  const auto listed = [&](char32_t variant) { return operands_match(char_class, set, variant); };
  if (listed(code)) return !set.negated;
  if (!char_class.case_insensitive) return set.negated;
  // The two cases of an ASCII letter differ in one bit, 0x20: 'K' is 0x4B and 'k' is 0x6B. The
  // test for a letter keeps other characters from being flipped, such as '[' into '{'.
  if (code < 0x80) return (is_alpha(static_cast<int>(code)) && listed(code ^ ('a' - 'A'))) != set.negated;
  return std::ranges::any_of(lowercase_mapping(code) + uppercase_mapping(code), listed) != set.negated;
}

CodeSet resolve_class(const CharClass& char_class) { return resolve_set(char_class, char_class.sets.back()); }

}  // namespace zop::re
