#include "zop/arrival.h"

#include <algorithm>

#include "platform/arithmetic.h"

namespace zop {
namespace {

/// A writer that is silent this long has paused. After an attempt that cost more, the pause is longer, so that even a
/// writer that pauses after every few bytes leaves most of the time to itself.
constexpr int MIN_PAUSE_MS = 1;
constexpr int MAX_PAUSE_MS = 500;
constexpr int PAUSE_PER_COST = 2;

}  // namespace

void ArrivalPacer::failed(size_t size, uint64_t bytes_needed, Clock::time_point start, Clock::time_point end) {
  attempted_ = size;
  needed_ = std::max<uint64_t>(bytes_needed, 1);
  last_cost_ = end - start;
  failed_at_ = end;
}

// A length that the format told may be all that the value waits for, as that of a large typed array is, or only what
// the item that the bytes cut in two does, as that of a number or a list of them is; so an attempt waits for both it
// and either the growth or, of a writer that the reads have caught up with, the time that the last attempt took.
bool ArrivalPacer::is_due(size_t size, bool caught_up, Clock::time_point now) const {
  if (size < minimum() || size < streaming_floor_) return false;
  if (caught_up && now - failed_at_ >= last_cost_ * PAUSE_PER_COST) return true;
  return size >= saturating_mul(attempted_, growth_);
}

int ArrivalPacer::pause_ms() const {
  const auto cost = std::chrono::duration_cast<std::chrono::milliseconds>(last_cost_).count();
  return static_cast<int>(std::clamp<int64_t>(cost * PAUSE_PER_COST, MIN_PAUSE_MS, MAX_PAUSE_MS));
}

}  // namespace zop
