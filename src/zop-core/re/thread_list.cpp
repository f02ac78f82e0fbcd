#include "zop-core/re/thread_list.h"

#include <algorithm>

#include "platform/arithmetic.h"
#include "platform/utf8.h"
#include "zop-core/re/unicode.h"

namespace zop::re {
namespace {

/// Bounds the number of threads times the number of groups that each tracks.
constexpr size_t MAX_TRACKED_GROUPS = 1 << 20;
/// Moving a thread costs about one step more for each so many of the slots that it carries.
constexpr size_t SLOTS_PER_STEP = 32;

}  // namespace

size_t ThreadList::groups_per_run() const {
  return std::max<size_t>(MAX_TRACKED_GROUPS / program_.instructions.size(), 1);
}

// At each position of a run, each instruction is passed at most once and each thread moved once.
uint64_t ThreadList::max_steps(size_t length, size_t group_count) const {
  const uint64_t runs = group_count > groups_per_run() ? 1 + ceil_div(group_count - 1, groups_per_run()) : 1;
  const uint64_t per_position =
      saturating_mul<uint64_t>(program_.instructions.size(), 2 * runs + 2 * uint64_t{group_count} / SLOTS_PER_STEP);
  return saturating_mul<uint64_t>(uint64_t{length} + 1, per_position);
}

// Slots have no say in which thread wins. So for a huge pattern one run finds the match, and further runs over the
// match alone find the groups a few at a time.
bool ThreadList::search(std::string_view text, size_t start, GroupSpans groups) {
  begin(text);
  const size_t count = groups.size() > groups_per_run() ? 1 : groups.size();
  if (!run({.start = start, .first_group = 0, .group_count = count})) return false;
  for (size_t i = 0; i < count; ++i) groups[i] = found_group(i);
  if (count < groups.size()) fill_groups(text, *groups.front(), groups);
  return true;
}

void ThreadList::fill_groups(std::string_view text, Span match, GroupSpans groups) {
  begin(text);
  if (groups.empty()) return;
  groups.front() = match;
  for (size_t first = 1; first < groups.size(); first += groups_per_run()) {
    const size_t count = std::min(groups_per_run(), groups.size() - first);
    const bool found = run({.start = match.start, .end = match.end, .first_group = first, .group_count = count});
    for (size_t i = 0; i < count; ++i) groups[first + i] = found ? found_group(i) : std::nullopt;
  }
}

void ThreadList::begin(std::string_view text) {
  text_ = text;
  visited_.resize(program_.instructions.size());
}

bool ThreadList::run(const Run& run) {
  first_slot_ = 2 * run.first_group;
  slots_.resize(2 * run.group_count);
  next_.pcs.clear();
  next_.slots.clear();
  ++generation_;
  bool matched = false;
  for (size_t position = run.start;;) {
    if (position == run.start || (!run.end && !matched)) start_thread(position);
    const bool may_match = !run.end || position == *run.end;
    if (position == text_.size() || position == run.end)
      return step(std::nullopt, position, position, may_match) || matched;
    const Utf8Char next = decode_utf8(text_.substr(position));
    matched |= step(next.code, position, position + next.length, may_match);
    if (matched && (next_.pcs.empty() || slots_.empty())) return true;
    position += next.length;
  }
}

void ThreadList::start_thread(size_t position) {
  std::ranges::fill(slots_, UNSET_SLOT);
  if (first_slot_ == 0 && !slots_.empty()) slots_.front() = position;
  add_thread(0, position);
}

/// Moves the threads over `code`, which is none at the end of the text. Tells whether one had matched, in which case
/// all that rank below it are dropped; unless `may_match` is false, when a match does not count.
bool ThreadList::step(std::optional<char32_t> code, size_t position, size_t next_position, bool may_match) {
  std::swap(current_, next_);
  next_.pcs.clear();
  next_.slots.clear();
  ++generation_;
  for (size_t i = 0; i < current_.pcs.size(); ++i) {
    const BtInst& instruction = program_.instructions[current_.pcs[i]];
    const auto slots = std::span(current_.slots).subspan(i * slots_.size(), slots_.size());
    if (instruction.op == Op::Match) {
      if (!may_match) continue;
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
