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
/// else tells when the value has come, and the attempts only look for errors, a larger factor spares most of the
/// reading again that a writer which keeps ahead of the reads would cause, and still bounds what a value that went
/// wrong holds.
class ArrivalPacer {
 public:
  using Clock = std::chrono::steady_clock;

  /// The factor by which bytes that keep arriving grow before the next attempt, unless something else calls for one.
  static constexpr size_t STREAMING_GROWTH = 4;

  /// While bytes keep arriving, there is no attempt before `streaming_floor` bytes are there, and then one each time
  /// they have grown by `growth`.
  explicit ArrivalPacer(size_t streaming_floor, size_t growth = STREAMING_GROWTH)
      : streaming_floor_(streaming_floor), growth_(growth) {}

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
  size_t growth_;
  size_t attempted_ = 0;
  uint64_t needed_ = 1;
  Clock::duration last_cost_{};
  Clock::time_point failed_at_{};
};

}  // namespace zop
