#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zop {

/// Where the characters of a long string that is not ASCII begin: how many there are, and the byte offset of every
/// `STRIDE`-th, so that finding any one costs a look-up and a walk over fewer than `STRIDE` characters. Text that is
/// not valid UTF-8 is indexed in its lossy form, with a replacement character for each invalid sequence, which the
/// index then keeps.
class CharIndex {
 public:
  static constexpr size_t STRIDE = 128;

  /// `valid` tells whether `text` is valid UTF-8.
  CharIndex(std::string_view text, bool valid);

  /// The text whose characters these are: `original` itself, or its lossy form.
  std::string_view text(std::string_view original) const { return lossy_.empty() ? original : lossy_; }
  size_t count() const { return count_; }
  /// The byte offset in `text` of the character at `position`, which is at most `count()`.
  size_t offset(std::string_view text, size_t position) const;

 private:
  std::string lossy_;
  size_t count_ = 0;
  std::vector<size_t> marks_;  ///< the offset of each character whose position is a multiple of `STRIDE`
};

}  // namespace zop
