// The tables hold no pointers, so that they cost nothing until a pattern needs them.
//
// A property is stored as its edges: the code points, in ascending order, at which membership changes. Each edge is
// written as its distance from the one before, in base 26 with the lowest digit first. The digits are the letters a to
// z, and a number's last digit is a capital.
#include "zop-core/re/unicode.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/ascii.h"

namespace zop::re {
namespace {

enum class PropertyKind : uint8_t { Category, Binary, Script };

struct Property {
  PropertyKind kind;
  char names[43];  ///< in their loose form, each between two spaces
  uint16_t edges_offset;
  uint16_t edges_size;
};

/// Every `stride`th code point from `first` to `last` maps to the one `delta` further on.
struct CaseRun {
  char32_t first;
  char32_t last;
  uint32_t stride;
  int32_t delta;
};

/// A character that maps to two or three.
struct CaseExpansion {
  char16_t code;
  char16_t targets[3];
};

#include "zop-core/re/unicode_tables.inc"

CodeSet decode(const Property& property) {
  std::vector<char32_t> edges;
  char32_t edge = 0;
  char32_t weight = 1;
  for (const char digit : std::string_view(PROPERTY_EDGES + property.edges_offset, property.edges_size)) {
    edge += weight * static_cast<char32_t>(to_lower(digit) - 'a');
    weight = is_upper(digit) ? 1 : weight * 26;
    if (is_upper(digit)) edges.push_back(edge);
  }
  std::vector<CodeRange> ranges;
  for (size_t i = 0; i < edges.size(); i += 2) ranges.push_back({edges[i], edges[i + 1] - 1});
  return CodeSet(std::move(ranges));
}

const CodeSet& members_of(const Property& property) {
  static std::mutex mutex;
  static std::map<const Property*, CodeSet> decoded;
  const std::lock_guard lock(mutex);
  if (!decoded.contains(&property)) decoded.emplace(&property, decode(property));
  return decoded[&property];
}

std::string loose_form(std::string_view name) {
  std::string loose;
  for (const char c : name) {
    if (c != ' ' && c != '-' && c != '_') loose += to_lower(c);
  }
  return loose;
}

std::optional<PropertyKind> kind_named(std::string_view key) {
  if (key == "gc" || key == "generalcategory") return PropertyKind::Category;
  if (key == "sc" || key == "script") return PropertyKind::Script;
  return std::nullopt;
}

char32_t map_simple(std::span<const CaseRun> runs, char32_t code) {
  const auto run = std::ranges::lower_bound(runs, code, {}, &CaseRun::last);
  const bool mapped = run != runs.end() && code >= run->first && (code - run->first) % run->stride == 0;
  return mapped ? code + run->delta : code;
}

std::u32string map_full(std::span<const CaseExpansion> expansions, std::span<const CaseRun> runs, char32_t code) {
  const auto found = std::ranges::lower_bound(expansions, code, {}, &CaseExpansion::code);
  if (found == expansions.end() || found->code != code) return {map_simple(runs, code)};
  return {found->targets, std::ranges::find(found->targets, 0)};
}

using CasePair = std::pair<char32_t, char32_t>;

/// Each character that folds to another, paired with it both ways round; sorted.
std::vector<CasePair> list_folding_pairs() {
  std::vector<CasePair> pairs;
  for (const CaseRun& run : FOLDING_RUNS) {
    for (char32_t code = run.first; code <= run.last; code += run.stride) {
      pairs.emplace_back(code, code + run.delta);
      pairs.emplace_back(code + run.delta, code);
    }
  }
  std::ranges::sort(pairs);
  return pairs;
}

CodeSet with_folding_partners(const CodeSet& set) {
  static const std::vector<CasePair> pairs = list_folding_pairs();
  std::vector<CodeRange> partners;
  for (const CodeRange range : set.ranges()) {
    auto pair = std::ranges::lower_bound(pairs, range.low, {}, &CasePair::first);
    for (; pair != pairs.end() && pair->first <= range.high; ++pair) {
      if (pair->second < range.low || pair->second > range.high) partners.push_back({pair->second, pair->second});
    }
  }
  return set | CodeSet(std::move(partners));
}

}  // namespace

const CodeSet* find_property(std::string_view name) {
  std::optional<PropertyKind> kind;
  if (const size_t separator = name.find_first_of("=:"); separator != name.npos) {
    kind = kind_named(loose_form(name.substr(0, separator)));
    if (!kind) return nullptr;
    name.remove_prefix(separator + 1);
  }
  const std::string word = ' ' + loose_form(name) + ' ';
  for (const Property& property : PROPERTIES) {
    if (kind && kind != property.kind) continue;
    if (std::string_view(property.names).contains(word)) return &members_of(property);
  }
  return nullptr;
}

std::u32string lowercase_mapping(char32_t code) { return map_full(LOWERCASE_EXPANSIONS, LOWERCASE_RUNS, code); }
std::u32string uppercase_mapping(char32_t code) { return map_full(UPPERCASE_EXPANSIONS, UPPERCASE_RUNS, code); }

char32_t simple_lowercase(char32_t code) {
  return code < 0x80 ? to_lower(static_cast<char>(code)) : map_simple(LOWERCASE_RUNS, code);
}

char32_t simple_fold(char32_t code) { return code < 0x80 ? simple_lowercase(code) : map_simple(FOLDING_RUNS, code); }

// The first step reaches the folded form of each member, and the second all that fold to it.
CodeSet with_case_variants(const CodeSet& set) { return with_folding_partners(with_folding_partners(set)); }

}  // namespace zop::re
