#pragma once

#include <bitset>
#include <span>
#include <vector>

namespace zop::re {

/// The code points from `low` to `high`, both included.
struct CodeRange {
  char32_t low;
  char32_t high;
};

/// A set of code points, kept as ascending ranges that neither overlap nor touch.
class CodeSet {
 public:
  CodeSet() = default;
  /// The ranges may overlap and come in any order.
  explicit CodeSet(std::vector<CodeRange> ranges);

  std::span<const CodeRange> ranges() const { return ranges_; }
  bool contains(char32_t code) const { return code < ascii_.size() ? ascii_[code] : search(code); }

  friend CodeSet operator~(const CodeSet& set);
  friend CodeSet operator|(const CodeSet& a, const CodeSet& b);
  friend CodeSet operator&(const CodeSet& a, const CodeSet& b) { return ~(~a | ~b); }

 private:
  bool search(char32_t code) const;

  std::vector<CodeRange> ranges_;
  std::bitset<128> ascii_;
};

}  // namespace zop::re
