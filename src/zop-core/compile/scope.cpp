/*
 * Resolves names to the distance of their run-time frames. Compilers push entries as they descend,
 * and a lookup walks back from the innermost one.
 */
#include "zop-core/compile/scope.h"

#include <algorithm>

namespace zop {

void Scope::push_variables(std::span<const std::string_view> names) {
  for (const std::string_view name : names) push(ScopeEntry::Kind::Variable, name);
}

// Definitions are left out, as they have no frame.
size_t Scope::frame_count() const {
  return static_cast<size_t>(std::ranges::count_if(
      entries_, [](const ScopeEntry& entry) { return entry.kind != ScopeEntry::Kind::Definition; }));
}

template <class Matches>
std::optional<Scope::Found> Scope::find(const Matches& matches) const {
  size_t index = 0;
  // The index grows after the test, so the match itself is not counted. With variable x,
  // definition f and variable y pushed in this order, x has index 1: y counts, f does not.
  for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
    if (matches(*entry)) return Found{index, entry->cell};
    if (entry->kind != ScopeEntry::Kind::Definition) ++index;
  }
  return std::nullopt;
}

std::optional<Scope::Found> Scope::lookup(ScopeEntry::Kind kind, std::string_view name) const {
  return find([&](const ScopeEntry& entry) { return entry.kind == kind && entry.name == name; });
}

std::optional<Scope::Found> Scope::lookup_function(std::string_view name, size_t arity) const {
  return find([&](const ScopeEntry& entry) {
    const bool callable = entry.kind == ScopeEntry::Kind::Definition || entry.kind == ScopeEntry::Kind::Closure;
    return callable && entry.arity == arity && entry.name == name;
  });
}

}  // namespace zop
