// A machine that follows all the ways of matching at once, a character at a time. At most one thread waits at each
// instruction, so a search takes time in proportion to the text times the program. Threads are kept in the order in
// which RE2's own machine keeps them, and the loops are built as RE2 builds them, so the same match wins.
//
// Its work has a bound known before it starts: each character moves each thread once and each thread passes each
// instruction once. So it never needs to give up halfway; a caller that finds the bound too high refuses the search.
#pragma once

#include "zop-core/re/program.h"

namespace zop::re {

class ThreadList {
 public:
  /// `program` is of the linear dialect, and `classes` holds the members of each of its classes.
  ThreadList(Program program, std::vector<CodeSet> classes)
      : program_(std::move(program)), classes_(std::move(classes)) {}

  const Program& program() const { return program_; }
  std::span<const CodeSet> classes() const { return classes_; }

  /// The most steps that a search over `length` bytes can take, when it fills `group_count` groups.
  uint64_t max_steps(size_t length, size_t group_count) const;

  /// Whether there is a match that starts at or after byte `start`; fills `groups` from the first one.
  bool search(std::string_view text, size_t start, GroupSpans groups);

  /// Fills `groups` from the way that `match` is made, where `match` is the first match that starts where it does.
  void fill_groups(std::string_view text, Span match, GroupSpans groups);

 private:
  /// The threads at one position, best first.
  struct Threads {
    std::vector<uint32_t> pcs;
    std::vector<size_t> slots;  ///< `slots_.size()` for each thread
  };

  /// Work that `add_thread` has put off: a branch to follow, or a slot to restore.
  struct Pending {
    uint32_t index;
    std::optional<size_t> slot_value;
  };

  /// The part of a search that one run covers.
  struct Run {
    size_t start;
    std::optional<size_t> end;  ///< if known, the run starts only at `start`, and only a match that ends here counts
    size_t first_group;         ///< the run tracks the groups from this one on
    size_t group_count;
  };

  size_t groups_per_run() const;
  void begin(std::string_view text);
  bool run(const Run& run);
  /// Group `i` of those that the last run tracked, in its best match.
  std::optional<Span> found_group(size_t i) const { return span_between(best_[2 * i], best_[2 * i + 1]); }
  void start_thread(size_t position);
  bool step(std::optional<char32_t> code, size_t position, size_t next_position, bool may_match);
  void add_thread(uint32_t pc, size_t position);
  void follow(uint32_t pc, size_t position);
  bool accepts(const BtInst& instruction, char32_t code) const;
  void set_slot(size_t slot, size_t position);

  Program program_;
  std::vector<CodeSet> classes_;

  // The state of a search, kept so that the next one need not allocate.
  std::string_view text_;
  size_t first_slot_ = 0;      ///< a run tracks only the slots from this one on
  std::vector<size_t> slots_;  ///< of the thread that is being added
  std::vector<size_t> best_;   ///< the slots of the best match so far
  Threads current_;
  Threads next_;
  std::vector<Pending> pending_;
  std::vector<uint64_t> visited_;  ///< for each instruction, the last generation that reached it
  uint64_t generation_ = 0;        ///< a new one for each position
};

}  // namespace zop::re
