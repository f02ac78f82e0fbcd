// The worker pool. Threads live for one call, take their items from a shared counter and are joined before the call
// returns. The calling thread works too, so everything gets done even if no thread can be started. Nested calls
// share one budget of `worker_count()` threads.
#pragma once

#include <cstddef>
#include <functional>

#include "vemk-codecs/error.h"

namespace zop {

/// The number of processors, from 1 to 8.
size_t worker_count();

using ParallelJob = std::function<void(size_t item)>;

/// Runs `job` for each of `count` items on at most `max_threads` threads; with one thread, in order. Items start in
/// order. Jobs report their own failures through their outputs; one that runs out of memory stops the others, and
/// `std::bad_alloc` is thrown again on the calling thread.
void run_on_threads(size_t count, size_t max_threads, const ParallelJob& job);

/// The same with one thread for each whole MiB of `total_bytes`, or for each item if `total_bytes` is 0.
void run_parallel_scoped(size_t count, size_t total_bytes, const ParallelJob& job);

/// Cuts `size` bytes into equal runs of whole pages, one for each thread. `job` must not allocate.
void run_on_pieces(size_t size, const std::function<void(size_t offset, size_t length)>& job);

}  // namespace zop
