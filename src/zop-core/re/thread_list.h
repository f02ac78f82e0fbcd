// A machine that follows all the ways of matching at once, a character at a time. At most one thread waits at each
// instruction, so a search takes time in proportion to the text times the program. Threads are kept in the order in
// which backtracking would try them, and so the same match wins.
//
// A large program over a long text would still take hours, so a search counts its steps, and gives up after about as
// many as the backtracking machine does: a step is an instruction that a thread passes, or a thread that is moved over
// a character.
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

  /// Whether there is a match that starts at or after byte `start`; fills `groups` from the first one. Fails if that
  /// takes too many steps.
  RegexResult<bool> search(std::string_view text, size_t start, GroupSpans groups);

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

  RegexResult<bool> run(size_t start);
  void start_thread(size_t position);
  bool step(std::optional<char32_t> code, size_t position, size_t next_position);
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
  uint64_t steps_ = 0;             ///< taken by the current search
  uint64_t max_steps_ = 0;
};

}  // namespace zop::re
