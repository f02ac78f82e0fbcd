#include "zop/array_prefix.h"

#include <algorithm>

#include "platform/ascii.h"

namespace zop {

bool ArrayPrefix::read_on(JsonReader& reader, std::string_view text) {
  if (state_ == State::Unopened) open(reader, text);
  if (state_ != State::Open) return state_ != State::GivenUp;
  const Result<JsonArrayRun> run = reader.read_items_at(text, offset_, typed_lists_, items_);
  if (!run) {
    give_up();
    return false;
  }
  offset_ = run->next;
  newlines_ += run->newlines;
  may_hold_keywords_ |= run->may_hold_keywords;
  typed_lists_ = reader.typed_lists().size();
  if (run->closed) state_ = State::Closed;
  return true;
}

Result<JsonItem> ArrayPrefix::read(JsonReader& reader, std::string_view text) {
  if (state_ == State::Open) read_on(reader, text);
  if (state_ != State::Closed) {
    give_up();
    return reader.read_at(text, 0);
  }
  const size_t next = std::min(text.find_first_not_of(JSON_SPACE, offset_), text.size());
  const auto newlines_after = static_cast<uint64_t>(std::count(text.begin() + offset_, text.begin() + next, '\n'));
  state_ = State::GivenUp;
  // Built in its place: with a move of the item here as well, the compiler stops inlining that move where the many
  // small values are read.
  return Result<JsonItem>(std::in_place, Value(items_.finish<Array>(0)), next, newlines_, newlines_ + newlines_after,
                          may_hold_keywords_);
}

// An array that is empty, or whose first item has not begun, is left to the whole read, which costs next to nothing
// then. A reader that packs arrays packs the outermost one as it closes, which is not done here.
void ArrayPrefix::open(const JsonReader& reader, std::string_view text) {
  const size_t bracket = text.find_first_not_of(JSON_SPACE);
  if (bracket == std::string_view::npos) return;
  if (text[bracket] != '[' || reader.options().pack_arrays) {
    give_up();
    return;
  }
  const size_t first = text.find_first_not_of(JSON_SPACE, bracket + 1);
  if (first == std::string_view::npos || text[first] == ']') return;
  offset_ = bracket + 1;
  newlines_ = static_cast<uint64_t>(std::count(text.begin(), text.begin() + offset_, '\n'));
  state_ = State::Open;
}

// What was kept is of no use to the whole read, which may need the room.
void ArrayPrefix::give_up() {
  state_ = State::GivenUp;
  items_.clear_and_trim(0);
}

}  // namespace zop
