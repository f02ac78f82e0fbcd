// RE2, as the fast machine for the patterns that it can serve.
//
// RE2 never sees what the user wrote, for it reads some of that differently and without complaint. It is given the
// syntax tree printed in the plainest terms: every class as its ranges, no names, and no options but those that keep
// two loops apart. Loops are printed as they were written, for RE2 reads *, + and ? otherwise than counts.
#pragma once

#include <memory>

#include "zop-core/re/syntax.h"

namespace re2 {
class RE2;
}

namespace zop::re {

class Re2Program {
 public:
  /// `classes` holds the members of each class of `tree`, which must not need backtracking. An `ascii_only` program is
  /// far cheaper to build, and is good only for ASCII text. None if RE2 cannot serve.
  static std::optional<Re2Program> compile(const SyntaxTree& tree, std::span<const CodeSet> classes, bool ascii_only);

  /// Whether it reports the pattern's groups; with more than RE2 can track well, it reports only the whole match.
  bool has_groups() const { return has_groups_; }

  /// Whether there is a match that starts at or after byte `start`; fills `groups` from the first one.
  bool search(std::string_view text, size_t start, GroupSpans groups) const;

 private:
  Re2Program(std::shared_ptr<const re2::RE2> program, bool has_groups)
      : program_(std::move(program)), has_groups_(has_groups) {}

  std::shared_ptr<const re2::RE2> program_;
  bool has_groups_;
};

}  // namespace zop::re
