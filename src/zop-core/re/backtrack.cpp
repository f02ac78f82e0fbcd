// A depth-first interpreter. Its trail holds the choices not yet tried, and between them what the slots held before
// they were changed, so that going back to a choice also restores the slots. A look-around or an atomic group is a run
// of its own on top of the same trail.
#include "zop-core/re/backtrack.h"

#include "platform/stack.h"
#include "platform/utf8.h"
#include "zop-core/re/unicode.h"

namespace zop::re {
namespace {

/// Where a match, or one step of it, ends; none if it failed.
using Reached = std::optional<size_t>;

class Backtracker {
 public:
  Backtracker(const BacktrackRegex& regex, std::string_view text, size_t start)
      : regex_(regex), text_(text), start_(start), slots_(regex.program.slot_count, UNSET_SLOT) {}

  RegexResult<bool> search(GroupSpans groups) {
    for (size_t position = start_;; position += char_at(position).length) {
      const Reached end = run(0, position);
      if (exhausted()) return std::unexpected(std::string(TOO_MANY_STEPS));
      if (end) {
        for (size_t i = 0; i < groups.size(); ++i) groups[i] = i == 0 ? Span{position, *end} : group(i);
        return true;
      }
      if (position == text_.size()) return false;
    }
  }

 private:
  struct TrailEntry {
    enum class Kind : uint8_t { Choice, Undo } kind;
    uint32_t index;  ///< of the instruction to resume at, or of the slot
    size_t position;
  };

  bool exhausted() const { return steps_ > MAX_STEPS; }
  Utf8Char char_at(size_t position) const { return decode_utf8(text_.substr(position)); }
  std::optional<Span> group(size_t number) const { return span_between(slots_[2 * number], slots_[2 * number + 1]); }

  /// A run that fails leaves the trail and the slots as it found them, unless the steps are exhausted.
  Reached run(uint32_t pc, size_t position, std::optional<size_t> required_end = std::nullopt) {
    const size_t base = trail_.size();
    while (++steps_ <= MAX_STEPS) {
      if (regex_.program.instructions[pc].op != Op::Match) {
        if (execute(pc, position)) continue;
      } else if (!required_end || position == required_end) {
        return position;
      }
      const std::optional<TrailEntry> choice = backtrack(base);
      if (!choice) break;
      pc = choice->index;
      position = choice->position;
    }
    return std::nullopt;
  }

  /// Runs one instruction and moves on; false if it fails.
  [[gnu::always_inline]] bool execute(uint32_t& pc, size_t& position) {
    const BtInst& instruction = regex_.program.instructions[pc];
    const uint32_t target = pc + instruction.jump;
    const uint32_t next = ++pc;
    const auto move_to = [&](Reached end) { return end && (position = *end, true); };
    switch (instruction.op) {
      case Op::Split: trail_.push_back({TrailEntry::Kind::Choice, target, position}); return true;
      case Op::SplitLazy: trail_.push_back({TrailEntry::Kind::Choice, next, position}); [[fallthrough]];
      case Op::Jump: pc = target; return true;
      case Op::Save:
        trail_.push_back({TrailEntry::Kind::Undo, instruction.operand, slots_[instruction.operand]});
        slots_[instruction.operand] = position;
        return true;
      case Op::CheckProgress: return slots_[instruction.operand] != position;
      case Op::Assert:
        return assertion_holds(BtAssertion(instruction.operand), Dialect::Backtracking, text_, position, start_);
      case Op::Backref:
      case Op::BackrefFold: return move_to(match_group_again(instruction, position));
      case Op::LookAhead:
      case Op::LookBehind: pc = target; return look_around(instruction, next, position);
      case Op::Atomic: pc = target; return move_to(run_atomically(next, position));
      default: return move_to(match_char(instruction, position));
    }
  }

  /// Undoes all that came after the latest choice above `base`, and takes that choice off the trail.
  std::optional<TrailEntry> backtrack(size_t base) {
    while (trail_.size() > base) {
      const TrailEntry entry = trail_.back();
      trail_.pop_back();
      if (entry.kind == TrailEntry::Kind::Choice) return entry;
      slots_[entry.index] = entry.position;
    }
    return std::nullopt;
  }

  Reached match_char(const BtInst& instruction, size_t position) const {
    if (position == text_.size()) return std::nullopt;
    const Utf8Char next = char_at(position);
    return accepts(instruction, next.code) ? Reached(position + next.length) : std::nullopt;
  }

  bool accepts(const BtInst& instruction, char32_t code) const {
    switch (instruction.op) {
      case Op::Char: return code == instruction.operand;
      case Op::CharFold: return simple_lowercase(code) == instruction.operand;
      case Op::Class: return bt_class_matches(regex_.class_sets[instruction.operand], code);
      case Op::AnyExceptNewline: return code != '\n';
      default: return true;
    }
  }

  Reached match_group_again(const BtInst& instruction, size_t position) const {
    const std::optional<Span> span = group(instruction.operand);
    if (!span) return std::nullopt;
    if (instruction.op == Op::Backref) {
      const std::string_view captured = span->in(text_);
      return text_.substr(position).starts_with(captured) ? Reached(position + captured.size()) : std::nullopt;
    }
    Reached end = position;
    for (size_t from = span->start; end && from < span->end; from += char_at(from).length) {
      end = match_char({.op = Op::CharFold, .operand = simple_lowercase(char_at(from).code)}, *end);
    }
    return end;
  }

  /// A run that cannot be entered again once it has succeeded.
  Reached run_atomically(uint32_t pc, size_t position, std::optional<size_t> required_end = std::nullopt) {
    const size_t base = trail_.size();
    const Reached end = with_stack([&] { return run(pc, position, required_end); });
    if (end) commit(base);
    return end;
  }

  /// Of the trail above `base`, keeps only the oldest undo record of each slot.
  void commit(size_t base) {
    is_recorded_.resize(slots_.size());
    size_t kept = base;
    for (const TrailEntry entry : std::span(trail_).subspan(base)) {
      if (entry.kind == TrailEntry::Kind::Choice || is_recorded_[entry.index]) continue;
      is_recorded_[entry.index] = true;
      trail_[kept++] = entry;
    }
    trail_.resize(kept);
    for (const TrailEntry& entry : std::span(trail_).subspan(base)) is_recorded_[entry.index] = false;
  }

  // A negated look-around fails just when its body matches, and the failure undoes what the body captured.
  bool look_around(const BtInst& instruction, uint32_t body, size_t position) {
    const bool matched = instruction.op == Op::LookAhead ? run_atomically(body, position).has_value()
                                                         : matches_behind(body, position, instruction.operand);
    return matched != instruction.negated;
  }

  bool matches_behind(uint32_t body, size_t position, uint32_t width) {
    size_t from = position;
    for (size_t distance = 0; !exhausted(); ++distance) {
      if (width == VARIABLE_WIDTH) {
        if (run_atomically(body, from, position)) return true;
      } else if (distance == width) {
        return run_atomically(body, from, position).has_value();
      }
      if (from == 0) break;
      from = previous_position(text_, from);
    }
    return false;
  }

  const BacktrackRegex& regex_;
  std::string_view text_;
  size_t start_;
  uint64_t steps_ = 0;
  std::vector<size_t> slots_;
  std::vector<TrailEntry> trail_;
  std::vector<bool> is_recorded_;  ///< for each slot; all false outside `commit`
};

}  // namespace

RegexResult<BacktrackRegex> bt_compile(SyntaxTree tree) {
  Program program = TRY(compile_tree(tree, Dialect::Backtracking));
  return BacktrackRegex{std::move(program), std::move(tree.classes)};
}

RegexResult<bool> bt_search(const BacktrackRegex& regex, std::string_view text, size_t start, GroupSpans groups) {
  return Backtracker(regex, text, start).search(groups);
}

}  // namespace zop::re
