#pragma once

#include <string_view>

#include "vemk/json/reader.h"

namespace zop {

/// What has been read of a JSON array that is still arriving: the items that the bytes so far hold whole, each with
/// the ',' after it, and what reading them saw in passing. Each later look at more of its bytes, and the read of the
/// whole array, go on after them with the same reader, so that the items are read once, however often the bytes are
/// looked at while they arrive. Each text given is the same value's, from its first byte, and holds at least the
/// bytes of the one before.
///
/// Only a read of the whole text tells an error, with its position and line: where a look meets one, or a text that
/// it does not follow (anything but an array, or a reader that packs arrays), it gives up, and the text must be read
/// whole from then on.
class ArrayPrefix {
 public:
  /// Reads on as far as `text` holds items whole. False once it has given up.
  bool read_on(JsonReader& reader, std::string_view text);

  /// The value of `text`, which holds all of it: what `reader.read_at(text, 0)` gives, read on from where the looks
  /// stopped, or whole. The prefix is spent then.
  Result<JsonItem> read(JsonReader& reader, std::string_view text);

 private:
  enum class State : uint8_t {
    Unopened,  ///< no item seen yet; `offset_` is 0
    Open,      ///< items go on at `offset_`
    Closed,    ///< `offset_` is after the ']'
    GivenUp,
  };

  /// Goes past the '[' once the text shows where the first item begins.
  void open(const JsonReader& reader, std::string_view text);
  void give_up();

  State state_ = State::Unopened;
  ScratchStack<Value> items_;
  size_t offset_ = 0;
  uint64_t newlines_ = 0;  ///< up to `offset_`
  bool may_hold_keywords_ = false;
  size_t typed_lists_ = 0;  ///< the reader's, of the items taken
};

}  // namespace zop
