// RE2, as the fast machine for the patterns that it can serve.
//
// RE2 never sees what the user wrote, for it reads some of that differently and without complaint. It is given the
// syntax tree printed in the plainest terms: every class as its ranges, no options, no names.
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

  /// Whether there is a match that starts at or after byte `start`; fills `groups` from the first one.
  bool search(std::string_view text, size_t start, GroupSpans groups) const;

 private:
  explicit Re2Program(std::shared_ptr<const re2::RE2> program) : program_(std::move(program)) {}

  std::shared_ptr<const re2::RE2> program_;
};

}  // namespace zop::re
