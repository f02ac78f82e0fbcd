#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zop {

struct FunctionCell;

struct ScopeEntry {
  /// All but a definition stand for one frame of the environment at run time.
  enum class Kind { Variable, Closure, Definition, Label };

  Kind kind;
  std::string name;  ///< without a '$'
  size_t arity = 0;
  const FunctionCell* cell = nullptr;
};

/// The names that are visible at some point of a filter, outermost first.
class Scope {
 public:
  struct Found {
    size_t index;              ///< the number of frames that lie inside the entry
    const FunctionCell* cell;  ///< null unless it is a definition
  };

  /// Removes the entries that were pushed during its life.
  class Block {
   public:
    explicit Block(Scope& scope) : scope_(scope), size_(scope.entries_.size()) {}
    Block(const Block&) = delete;
    ~Block() { scope_.entries_.resize(size_); }

   private:
    Scope& scope_;
    size_t size_;
  };

  void push(ScopeEntry entry) { entries_.push_back(std::move(entry)); }
  void push(ScopeEntry::Kind kind, std::string_view name) { push({kind, std::string(name)}); }
  void push_variables(std::span<const std::string_view> names);
  const ScopeEntry& innermost() const { return entries_.back(); }
  /// How many frames the entries stand for.
  size_t frame_count() const;

  /// The innermost variable or label with this name.
  std::optional<Found> lookup(ScopeEntry::Kind kind, std::string_view name) const;
  /// The innermost definition or filter parameter with this name and arity.
  std::optional<Found> lookup_function(std::string_view name, size_t arity) const;

 private:
  template <class Matches>
  std::optional<Found> find(const Matches& matches) const;

  std::vector<ScopeEntry> entries_;
};

}  // namespace zop
