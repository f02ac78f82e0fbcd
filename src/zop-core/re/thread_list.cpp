#include "zop-core/re/thread_list.h"

#include <algorithm>

#include "platform/utf8.h"
#include "zop-core/re/unicode.h"

namespace zop::re {
namespace {

/// Bounds the number of threads times the number of groups that each tracks.
constexpr size_t MAX_TRACKED_GROUPS = 1 << 20;
/// Steps that each byte of the text adds to the limit, so that a pattern of a few parts can still be sought through
/// the longest of texts.
constexpr uint64_t STEPS_PER_BYTE = 16;
/// Moving a thread that tracks many groups costs one step more for each so many of its slots.
constexpr size_t SLOTS_PER_STEP = 32;

}  // namespace

// Slots have no say in which thread wins. So for a huge pattern one run finds the match, and further runs from its
// start find the groups a few at a time.
RegexResult<bool> ThreadList::search(std::string_view text, size_t start, GroupSpans groups) {
  text_ = text;
  steps_ = 0;
  max_steps_ = MAX_STEPS + STEPS_PER_BYTE * (text.size() - start);
  visited_.resize(program_.instructions.size());
  const size_t groups_per_run = std::max<size_t>(MAX_TRACKED_GROUPS / program_.instructions.size(), 1);
  size_t found = 0;
  do {
    const size_t count =
        found == 0 && groups.size() > groups_per_run ? 1 : std::min(groups_per_run, groups.size() - found);
    first_slot_ = 2 * found;
    slots_.resize(2 * count);
    if (!TRY(run(start))) return false;
    for (size_t i = 0; i < count; ++i) groups[found++] = span_between(best_[2 * i], best_[2 * i + 1]);
    if (count > 0) start = groups.front()->start;
  } while (found < groups.size());
  return true;
}

// The steps are counted between characters: the work at one position is bounded by the size of the program.
RegexResult<bool> ThreadList::run(size_t start) {
  next_.pcs.clear();
  next_.slots.clear();
  ++generation_;
  bool matched = false;
  for (size_t position = start;;) {
    if (position == start || (first_slot_ == 0 && !matched)) start_thread(position);
    if (position == text_.size()) return step(std::nullopt, position, position) || matched;
    const Utf8Char next = decode_utf8(text_.substr(position));
    matched |= step(next.code, position, position + next.length);
    if (matched && (next_.pcs.empty() || slots_.empty())) return true;
    if (steps_ > max_steps_) return std::unexpected(std::string(TOO_MANY_STEPS));
    position += next.length;
  }
}

void ThreadList::start_thread(size_t position) {
  std::ranges::fill(slots_, UNSET_SLOT);
  if (first_slot_ == 0 && !slots_.empty()) slots_.front() = position;
  add_thread(0, position);
}

/// Moves the threads over `code`, which is none at the end of the text. Tells whether one had matched, in which case
/// all that rank below it are dropped.
bool ThreadList::step(std::optional<char32_t> code, size_t position, size_t next_position) {
  std::swap(current_, next_);
  next_.pcs.clear();
  next_.slots.clear();
  ++generation_;
  for (size_t i = 0; i < current_.pcs.size(); ++i) {
    ++steps_;
    const BtInst& instruction = program_.instructions[current_.pcs[i]];
    const auto slots = std::span(current_.slots).subspan(i * slots_.size(), slots_.size());
    if (instruction.op == Op::Match) {
      best_.assign(slots.begin(), slots.end());
      if (first_slot_ == 0 && !best_.empty()) best_[1] = position;
      return true;
    }
    if (code && accepts(instruction, *code)) {
      std::ranges::copy(slots, slots_.begin());
      add_thread(current_.pcs[i] + 1, next_position);
    }
  }
  return false;
}

/// Adds a thread at each instruction that `pc` leads to without consuming a character.
void ThreadList::add_thread(uint32_t pc, size_t position) {
  follow(pc, position);
  while (!pending_.empty()) {
    const Pending pending = pending_.back();
    pending_.pop_back();
    if (pending.slot_value) {
      slots_[pending.index] = *pending.slot_value;
    } else {
      follow(pending.index, position);
    }
  }
}

/// Takes the preferred way at each split.
void ThreadList::follow(uint32_t pc, size_t position) {
  while (std::exchange(visited_[pc], generation_) != generation_) {
    ++steps_;
    const BtInst& instruction = program_.instructions[pc];
    const uint32_t target = pc + instruction.jump;
    switch (instruction.op) {
      case Op::Jump: pc = target; continue;
      case Op::Split: pending_.push_back({target}); break;
      case Op::SplitLazy:
        pending_.push_back({pc + 1});
        pc = target;
        continue;
      case Op::Save: set_slot(instruction.operand, position); break;
      case Op::Assert:
        if (!assertion_holds(BtAssertion(instruction.operand), Dialect::Linear, text_, position, 0)) return;
        break;
      default:
        steps_ += slots_.size() / SLOTS_PER_STEP;
        next_.pcs.push_back(pc);
        next_.slots.insert(next_.slots.end(), slots_.begin(), slots_.end());
        return;
    }
    ++pc;
  }
}

void ThreadList::set_slot(size_t slot, size_t position) {
  if (slot < first_slot_ || slot >= first_slot_ + slots_.size()) return;
  const auto index = static_cast<uint32_t>(slot - first_slot_);
  pending_.push_back({index, std::exchange(slots_[index], position)});
}

bool ThreadList::accepts(const BtInst& instruction, char32_t code) const {
  if (instruction.op == Op::Class) return classes_[instruction.operand].contains(code);
  if (instruction.op == Op::Char) return code == instruction.operand;
  if (instruction.op == Op::CharFold) return simple_fold(code) == instruction.operand;
  return instruction.op == Op::AnyChar || code != '\n';
}

}  // namespace zop::re
