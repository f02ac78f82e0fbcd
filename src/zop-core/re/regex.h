// Regular expressions over UTF-8. Of the matches that start leftmost, the one that backtracking would find first wins.
//
// A pattern is parsed once and run by one of three machines:
//     RE2           a plain pattern, wherever RE2 can serve it
//     thread list   what RE2 cannot: a plain pattern too large for it, \b over text that is not ASCII, the groups of a
//                   pattern with more than RE2 tracks well. It finds the matches that RE2 would.
//     backtracking  look-around, back-references, atomic groups, possessive quantifiers, \G and \Z
// The backtracking machine gives up a search that takes too many steps. The thread list's work is known before it
// starts, and a search that would take too long is refused then.
#pragma once

#include <memory>

#include "zop-core/re/search.h"

namespace zop {

/// A compiled pattern. It builds some of its parts as they are needed, so it belongs to one thread.
class Regex {
 public:
  /// `pattern` is valid UTF-8.
  static RegexResult<Regex> compile(std::string_view pattern, RegexOptions options = {});

  const GroupNames& group_names() const { return group_names_; }

  /// What a machine learns of one subject, which serves every search of it.
  struct Memo {
    virtual ~Memo() = default;
  };

  class Engine {
   public:
    virtual ~Engine() = default;
    virtual RegexResult<bool> search(Subject subject, size_t start, GroupSpans groups, std::unique_ptr<Memo>& memo) = 0;
  };

  /// The searches of one subject, from any starts. It must not outlive the subject or the regex.
  class Search {
   public:
    Search(const Regex& regex, Subject subject) : regex_(regex), subject_(subject) {}

    /// Whether there is a match that starts at or after the character at byte `start`; fills `groups` from the first
    /// one, and gives none to entries beyond the pattern's groups. Fails if it would take too long.
    RegexResult<bool> find(size_t start = 0, GroupSpans groups = {});

   private:
    const Regex& regex_;
    Subject subject_;
    std::unique_ptr<Memo> memo_;
  };

  /// One search of `subject`.
  RegexResult<bool> search(Subject subject, size_t start = 0, GroupSpans groups = {}) const {
    return Search(*this, subject).find(start, groups);
  }

 private:
  Regex(std::unique_ptr<Engine> engine, GroupNames group_names)
      : engine_(std::move(engine)), group_names_(std::move(group_names)) {}

  std::unique_ptr<Engine> engine_;
  GroupNames group_names_;
};

}  // namespace zop
