/*
 * Spreads numbered items over the calling thread and a few helper threads. The entry points differ
 * mainly in how they choose the thread count; the work then goes to a `WorkerPool`, whose threads
 * draw item numbers from one counter until it passes the count or a job runs out of memory.
 * Helpers are also counted in a process-wide atomic, so that pools running at once do not multiply
 * their threads.
 */
#include "vemk-codecs/parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <new>
#include <thread>

#include "platform/arithmetic.h"
#include "platform/pages.h"

namespace zop {
namespace {

constexpr size_t MAX_WORKERS = 8;

/// The threads that all runs together have started and that are still at work.
std::atomic<size_t> started_threads{0};

// Leaves one place for the calling thread: with four workers, at most three helpers are at work at
// once. A failed exchange reloads `started`, so the bound is checked anew.
bool claim_thread() {
  size_t started = started_threads.load();
  while (started + 1 < worker_count()) {
    if (started_threads.compare_exchange_weak(started, started + 1)) return true;
  }
  return false;
}

class WorkerPool {
 public:
  WorkerPool(size_t count, const ParallelJob& job) : count_(count), job_(job) {}

  /// A job that ran out of memory, on any thread, does so here once all have stopped.
  void run(size_t thread_count) {
    {
      std::array<std::jthread, MAX_WORKERS - 1> threads;
      for (size_t i = 1; i < thread_count && start(threads[i - 1]); ++i) {
      }
      // Runs even for a `thread_count` of 0. The end of the scope then joins the helpers, before
      // `out_of_memory_` is read.
      work();
    }
    if (out_of_memory_) throw std::bad_alloc();
  }

 private:
  bool start(std::jthread& thread) {
    if (!claim_thread()) return false;
    try {
      thread = std::jthread([this] {
        work();
        --started_threads;
      });
      return true;
    } catch (const std::exception&) {
      --started_threads;
      return false;
    }
  }

  void work() {
    // Any other exception that leaves a job on a helper thread ends the program.
    try {
      for (size_t item = next_item_++; item < count_ && !out_of_memory_; item = next_item_++) job_(item);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
    }
  }

  const size_t count_;
  const ParallelJob& job_;
  std::atomic<size_t> next_item_{0};
  std::atomic<bool> out_of_memory_{false};
};

}  // namespace

size_t worker_count() {
  static const size_t count = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, MAX_WORKERS);
  return count;
}

void run_on_threads(size_t count, size_t max_threads, const ParallelJob& job) {
  WorkerPool(count, job).run(std::min({count, max_threads, MAX_WORKERS}));
}

void run_parallel_scoped(size_t count, size_t total_bytes, const ParallelJob& job) {
  run_on_threads(count, total_bytes == 0 ? count : total_bytes / MIB, job);
}

void run_on_pieces(size_t size, const std::function<void(size_t offset, size_t length)>& job) {
  if (size < 2 * MIB) return job(0, size);
  const size_t threads = std::min(size / MIB, worker_count());
  // Rounding up can leave fewer pieces than threads, but never more, so the pieces are counted
  // again below. The last one may be shorter.
  const size_t piece = round_up(ceil_div(size, threads), PAGE_BYTES);
  const ParallelJob run_piece = [&](size_t item) { job(item * piece, std::min(piece, size - item * piece)); };
  WorkerPool(ceil_div(size, piece), run_piece).run(threads);
}

}  // namespace zop
