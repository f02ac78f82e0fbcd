#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zop {

/// Paces the attempts to read a value that the bytes so far cut short, of an input that is still arriving. The value is
/// read again once as many bytes are there as its format said it needs, when the writer pauses, while bytes keep
/// arriving each time they have grown by a factor, and of a writer that the reads have caught up with, once it has had
/// twice the last attempt's time to itself; so it is answered soon after its last byte, and all the attempts on it
/// together cost a small multiple of the last, or a small part of the time that the writer takes. Where something
/// else tells when the value has come, and the attempts only look for errors, growth is no reason for one: a writer
/// that keeps ahead of the reads would have the value read again and again at its full size.
class ArrivalPacer {
 public:
  using Clock = std::chrono::steady_clock;

  /// While bytes keep arriving, there is no attempt before `streaming_floor` bytes are there, and none for their
  /// growth unless `on_growth`.
  explicit ArrivalPacer(size_t streaming_floor, bool on_growth = true)
      : streaming_floor_(streaming_floor), on_growth_(on_growth) {}

  /// An attempt over `size` bytes, from `start` to `end`, found that at least `bytes_needed` more must come.
  void failed(size_t size, uint64_t bytes_needed, Clock::time_point start, Clock::time_point end);

  /// No attempt can succeed with fewer bytes than this.
  uint64_t minimum() const { return attempted_ + needed_; }
  /// Whether to attempt now, with `size` bytes there, while more keep arriving; `caught_up` tells that the reads have
  /// taken all that the writer had sent.
  bool is_due(size_t size, bool caught_up, Clock::time_point now) const;
  /// How long a writer is silent before it counts as paused.
  int pause_ms() const;

 private:
  size_t streaming_floor_;
  bool on_growth_;
  size_t attempted_ = 0;
  uint64_t needed_ = 1;
  Clock::duration last_cost_{};
  Clock::time_point failed_at_{};
};

}  // namespace zop
