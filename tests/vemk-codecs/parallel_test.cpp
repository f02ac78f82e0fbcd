/*
 * Exercises run_parallel_scoped and run_on_pieces by marking each item or byte and checking that
 * every mark was made exactly once. The order of small jobs and an exception thrown by an item are
 * covered too.
 */
#include "vemk-codecs/parallel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "platform/bytes.h"

namespace zop {
namespace {

TEST(WorkerPool, NestedRunsDoEveryItemOnceWithinOneBudgetOfThreads) {
  constexpr size_t SIDE = 16;
  std::vector<int> runs(SIDE * SIDE);
  std::atomic<size_t> at_work = 0;
  const auto run_row = [&](size_t row) {
    const auto run_cell = [&](size_t column) {
      // Each cell counts itself before the comparison, and the sleep below keeps it counted long
      // enough for surplus threads to overlap.
      EXPECT_LE(++at_work, worker_count());
      ++runs[row * SIDE + column];
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      --at_work;
    };
    run_parallel_scoped(SIDE, 0, run_cell);
  };
  run_parallel_scoped(SIDE, 0, run_row);
  EXPECT_EQ(runs, std::vector<int>(SIDE * SIDE, 1));
}

TEST(WorkerPool, RunsSmallJobsInOrder) {
  std::vector<size_t> order;
  // Nothing locks the vector, so these four items must run one after another.
  run_parallel_scoped(4, 100, [&](size_t item) { order.push_back(item); });
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3}));
}

TEST(WorkerPool, HandsBackALackOfMemory) {
  EXPECT_THROW(run_parallel_scoped(16, 0, [](size_t item) { item == 9 ? throw std::bad_alloc() : void(); }),
               std::bad_alloc);
}

TEST(WorkerPool, PiecesCoverTheBuffer) {
  // The odd 7 bytes leave a last piece of uneven length.
  std::vector<uint8_t> visits(5 * MIB + 7);
  run_on_pieces(visits.size(), [&](size_t offset, size_t length) {
    for (uint8_t& count : std::span(visits).subspan(offset, length)) ++count;
  });
  EXPECT_EQ(std::ranges::count(visits, 1), std::ssize(visits));
}

}  // namespace
}  // namespace zop
