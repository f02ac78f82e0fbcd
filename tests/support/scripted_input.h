// Inputs that change while they are read, at the very call that a test chooses: a regular file that is cut, grown or
// zeroed, and a pipe whose writer pauses on a clock that only the reader's waits move.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "zop/input_source.h"

namespace zop {

/// What happens to a scripted file at one call of its reader.
struct FileChange {
  enum class Kind {
    Cut,   ///< the file is cut to `size` bytes before the call
    Zero,  ///< the same, during the call: it sees zeros for the bytes that are cut off, but the size of before
    Grow,  ///< `grown` is appended before the call
  };
  Kind kind = Kind::Cut;
  uint64_t call = 0;  ///< counting from 1; every read, size, mapping, skip and look at the pages is a call
  size_t size = 0;
  Bytes grown;
};

/// The file itself, which outlives the sources and pages that read it.
class ScriptedFile {
 public:
  explicit ScriptedFile(Bytes bytes, std::optional<FileChange> change = std::nullopt)
      : size_(bytes.size()), change_(change) {
    const size_t grown = change ? change->grown.size() : 0;
    // Pages view the bytes, so they never move.
    bytes_.resize(bytes.size() + grown);
    std::ranges::copy(bytes, bytes_.begin());
  }

  uint64_t calls() const { return calls_; }
  Bytes bytes() const { return {bytes_.data(), size_}; }

  /// Counts a call, and makes the change that is due at it.
  void call() {
    if (pending_size_) size_ = *std::exchange(pending_size_, std::nullopt);
    if (++calls_ != change_.value_or(FileChange{}).call) return;
    if (change_->kind == FileChange::Kind::Grow) {
      std::ranges::copy(change_->grown, bytes_.begin() + static_cast<ptrdiff_t>(size_));
      size_ += change_->grown.size();
      return;
    }
    // Pages beyond the end read as zeros.
    const size_t cut = std::min(change_->size, size_);
    std::fill(bytes_.begin() + static_cast<ptrdiff_t>(cut), bytes_.begin() + static_cast<ptrdiff_t>(size_), 0);
    if (change_->kind == FileChange::Kind::Cut) {
      size_ = cut;
    } else {
      pending_size_ = cut;
    }
  }

  /// Reads at `offset`, with the change that is due.
  size_t read(uint64_t offset, MutableBytes out) {
    call();
    const size_t count = offset >= size_ ? 0 : std::min<uint64_t>(out.size(), size_ - offset);
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(offset, size_)), count, out.begin());
    return count;
  }

  size_t size() const { return size_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t size_;
  std::optional<FileChange> change_;
  std::optional<size_t> pending_size_;  ///< of a cut that the call under way does not see
  uint64_t calls_ = 0;
};

class ScriptedPages final : public InputPages {
 public:
  ScriptedPages(ScriptedFile& file, Bytes bytes) : file_(file), bytes_(bytes) {}

  Bytes bytes() const override { return bytes_; }
  bool was_cut() const override {
    file_.call();
    return file_.size() < bytes_.size();
  }

 private:
  ScriptedFile& file_;
  Bytes bytes_;
};

/// A regular file opened by name.
class ScriptedFileSource final : public InputSource {
 public:
  explicit ScriptedFileSource(ScriptedFile& file) : file_(file) {}

  IoResult<size_t> read(MutableBytes out) override {
    const size_t count = file_.read(position_, out);
    position_ += count;
    return count;
  }
  bool is_regular(size_t* size) const override {
    file_.call();
    if (size) *size = file_.size();
    return true;
  }
  uint64_t position() const override { return position_; }
  void skip(uint64_t count) override {
    file_.call();
    position_ += count;
  }
  std::unique_ptr<InputPages> map() const override {
    file_.call();
    if (file_.size() == 0) return nullptr;
    return std::make_unique<ScriptedPages>(file_, file_.bytes());
  }
  bool can_read_within(int) const override { return true; }
  Clock::time_point now() const override { return {}; }

 private:
  ScriptedFile& file_;
  uint64_t position_ = 0;
};

/// One write into a scripted pipe: `bytes` arrive `pause` after the write before them.
struct PipePiece {
  std::chrono::microseconds pause;
  Bytes bytes;
};

/// A pipe whose writer sends chosen pieces after chosen pauses. Its clock moves only while the reader waits, as far as
/// the reader waits, so that when each value was given is exact.
class ScriptedPipe final : public InputSource {
 public:
  explicit ScriptedPipe(std::vector<PipePiece> pieces) : pieces_(std::move(pieces)) {
    if (!pieces_.empty()) arrival_ = pieces_.front().pause;
  }

  /// The clock that the pipe moves, which outlives it.
  void share_clock(std::shared_ptr<Clock::time_point> clock) { clock_ = std::move(clock); }

  IoResult<size_t> read(MutableBytes out) override {
    if (next_ == pieces_.size()) return 0;
    *clock_ = std::max(*clock_, arrival());
    const Bytes piece = pieces_[next_].bytes.subspan(taken_);
    const size_t count = std::min(out.size(), piece.size());
    std::ranges::copy(piece.first(count), out.begin());
    taken_ += count;
    if (taken_ == pieces_[next_].bytes.size()) {
      taken_ = 0;
      if (++next_ < pieces_.size()) arrival_ += pieces_[next_].pause;
    }
    return count;
  }
  bool is_regular(size_t*) const override { return false; }
  uint64_t position() const override { return 0; }
  void skip(uint64_t) override {}
  std::unique_ptr<InputPages> map() const override { return nullptr; }
  bool can_read_within(int timeout_ms) const override {
    if (next_ == pieces_.size() || arrival() <= *clock_) return true;
    const Clock::time_point deadline = *clock_ + std::chrono::milliseconds(timeout_ms);
    *clock_ = std::min(deadline, arrival());
    return arrival() <= deadline;
  }
  Clock::time_point now() const override { return *clock_; }

 private:
  Clock::time_point arrival() const { return Clock::time_point(arrival_); }

  std::vector<PipePiece> pieces_;
  std::shared_ptr<Clock::time_point> clock_ = std::make_shared<Clock::time_point>();
  Clock::duration arrival_{};  ///< of the piece that is next
  size_t next_ = 0;
  size_t taken_ = 0;
};

}  // namespace zop
