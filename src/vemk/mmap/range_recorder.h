#pragma once

#include "vemk/error.h"
#include "vemk/mmap/path.h"

namespace zop {

/// Notes where a writer puts the values that a JSON-Mmap table lists: the members of the root, their large JData
/// payloads and, last, the root itself. Each function calls `write`, which appends one value to the output. `level` is
/// that of the value's container, with the root at 0.
class RangeRecorder {
 public:
  RangeRecorder(const ByteBuffer& out, bool enabled) : out_(out), enabled_(enabled) {}

  Result<void> root(const auto& write) { return enabled_ ? record("$", 0, write) : write(); }

  Result<void> item(size_t level, size_t index, const Value& item, const auto& write) {
    if (enabled_ && level == 0 && (item.is_array() || item.is_object() || item.is_ndarray())) [[unlikely]]
      return record(child_path(path_, index), 0, write);
    return write();
  }

  Result<void> member(size_t level, std::string_view key, const auto& write) {
    if (enabled_ && (level == 0 || (level == 1 && (key == "_ArrayData_" || key == "_ArrayZipData_")))) [[unlikely]]
      return record(child_path(path_, key), level == 0 ? 0 : MIN_RECORDED_PAYLOAD, write);
    return write();
  }

  std::vector<PathRange> take_ranges() { return std::move(ranges_); }

 private:
  static constexpr size_t MIN_RECORDED_PAYLOAD = 4 * KIB;

  Result<void> record(std::string path, size_t min_length, const auto& write) {
    const size_t start = out_.size();
    path_.swap(path);
    TRY(write());
    path_.swap(path);
    const size_t length = out_.size() - start;
    if (length >= min_length) ranges_.push_back({.path = std::move(path), .offset = start + 1, .length = length});
    return {};
  }

  const ByteBuffer& out_;
  bool enabled_;
  std::string path_;  ///< of the innermost value whose range is being recorded
  std::vector<PathRange> ranges_;
};

}  // namespace zop
