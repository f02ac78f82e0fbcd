// What the first bytes of an input tell before any value is read: whether a compression tool wrote them, and where
// the blanks before the first value end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zop {

/// A failure this close to the start of an input that a compression tool wrote is put down to that.
inline constexpr uint64_t COMPRESSED_HEADER_BYTES = 16;

/// What to say of an input that no reader takes, when its first bytes are a compression tool's.
std::optional<std::string> compressed_input_message(std::string_view first_bytes);

/// The same for an input whose format the first bytes were to tell, which is refused before any value is read; a zlib
/// header whose second byte is a printable character may as well begin a text, which is then read as one.
std::optional<std::string> compressed_data_message(std::string_view first_bytes);

/// Whether bytes still to come could make these the start of what a compression tool writes.
bool may_become_compressed_header(std::string_view first_bytes);

/// Whether blanks lead an input, after its byte-order mark if it has one.
bool starts_with_blank(std::string_view head);

/// Blanks that have been dropped, from which they can be given back. The blanks that lead an input whose format is
/// still to be told are kept as runs of one byte, which is all it takes to give back the long runs that pad a text.
/// Past `MAX_RUNS` runs, they are more than is kept for a format that would read them: the input is then JSON, which
/// only counts them, so that no blanks, however they alternate, take more than a bounded amount of memory.
class LeadingBlanks {
 public:
  /// Takes `blanks` unless they would make more than `MAX_RUNS` runs.
  bool add(std::string_view blanks);
  uint64_t newlines() const { return newlines_; }
  std::string text() const;

 private:
  static constexpr size_t MAX_RUNS = 64 * 1024;

  struct Run {
    char byte;
    uint64_t count;
  };
  /// None, before the first.
  char last_byte() const { return runs_.empty() ? '\0' : runs_.back().byte; }

  std::vector<Run> runs_;
  uint64_t newlines_ = 0;
};

}  // namespace zop
