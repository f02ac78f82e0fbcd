// Regular expressions over UTF-8. Of the matches that start leftmost, the one that backtracking would find first wins.
//
// A pattern is parsed once and run by one of three machines:
//     RE2           a plain pattern, where it can
//     thread list   any other plain pattern, also in linear time
//     backtracking  look-around, back-references, atomic groups, possessive quantifiers, \G and \Z; also a plain
//                   pattern too large for RE2, which would cost the thread list its whole program at each character
// The two machines of our own give up a search that takes too many steps.
#pragma once

#include <algorithm>
#include <memory>

#include "zop-core/re/search.h"

namespace zop {

/// A compiled pattern. It builds some of its parts as they are needed, so it belongs to one thread.
class Regex {
 public:
  /// `pattern` is valid UTF-8.
  static RegexResult<Regex> compile(std::string_view pattern, RegexOptions options = {});

  const GroupNames& group_names() const { return group_names_; }

  /// Whether there is a match that starts at or after the character at byte `start`; fills `groups` from the first
  /// one, and gives none to entries beyond the pattern's groups. Fails if it takes too many steps.
  RegexResult<bool> search(Subject subject, size_t start = 0, GroupSpans groups = {}) const {
    if (groups.size() > group_names_.size()) {
      std::ranges::fill(groups.subspan(group_names_.size()), std::nullopt);
      groups = groups.first(group_names_.size());
    }
    return engine_->search(subject, start, groups);
  }

  class Engine {
   public:
    virtual ~Engine() = default;
    virtual RegexResult<bool> search(Subject subject, size_t start, GroupSpans groups) = 0;
  };

 private:
  Regex(std::unique_ptr<Engine> engine, GroupNames group_names)
      : engine_(std::move(engine)), group_names_(std::move(group_names)) {}

  std::unique_ptr<Engine> engine_;
  GroupNames group_names_;
};

}  // namespace zop
