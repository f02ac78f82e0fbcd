// RE2 knows only ASCII word characters, so a pattern with \b or \B has no RE2 form for text that is not ASCII, and the
// thread list, which serves it instead, is many times slower. But a pattern tells apart only so many kinds of
// character. Where each character of a text has an ASCII stand-in that every part of the pattern treats alike (the
// same classes and literals take both, both are word characters or neither), the text with the stand-ins in its place
// matches the ASCII form exactly where the text matches the pattern, one byte for each character.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "zop-core/re/syntax.h"

namespace zop::re {

class AsciiStandIns {
 public:
  /// `classes` holds the members of each class of `tree`.
  AsciiStandIns(const SyntaxTree& tree, std::span<const CodeSet> classes);

  /// `text` with each character replaced by its stand-in, so that a character's offset in the result is its index in
  /// `text`; none if a character has no stand-in.
  std::optional<std::string> translate(std::string_view text);

 private:
  /// One bit for each part of the pattern that takes `code`, and two for whether it is a word character or a line
  /// feed.
  uint64_t signature(char32_t code) const;
  /// The first ASCII character with the signature of `code`, or `NO_STAND_IN`.
  char find_stand_in(char32_t code) const;

  static constexpr size_t MAX_PARTS = 62;
  static constexpr char NO_STAND_IN = '\x80';
  /// Bounds the characters remembered, in texts of many scripts.
  static constexpr size_t MAX_KNOWN = 4096;

  bool usable_ = true;  ///< false if the pattern has too many parts to keep track of
  std::vector<CodeSet> parts_;
  std::array<uint64_t, 128> ascii_signatures_{};
  std::unordered_map<char32_t, char> known_;
};

}  // namespace zop::re
