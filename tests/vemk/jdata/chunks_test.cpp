/*
 * Checks how an array is cut into chunks: the validation of a requested shape, the resulting grid,
 * the extent and byte size of single chunks, and the copying between array and chunk. Row-major,
 * column-major, flat and complex layouts are covered, as are shapes that must be refused.
 */
#include "vemk/jdata/chunks.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zop {
namespace {

TEST(ChunkGrid, CutsEachAxisAndClipsTheEdges) {
  const Dims dims{3, 4, 5};
  // Axes that the chunk shape leaves out stay whole, so {1,2} over {3,4,5} means {1,2,5} and gives
  // 3 * 2 * 1 chunks.
  const ChunkGrid grid = *check_chunk_shape(Dims{1, 2}, 60, 1, {}, &dims, false, 1);
  EXPECT_EQ(grid.chunk_dims, (Dims{1, 2, 5}));
  EXPECT_EQ(grid.chunk_counts, (Dims{3, 2, 1}));
  EXPECT_EQ(grid.chunk_total, 6u);
  const ChunkExtent second = chunk_strides(grid, 1);
  EXPECT_EQ(second.offsets, (Dims{0, 2, 0}));
  EXPECT_EQ(second.extents, (Dims{1, 2, 5}));

  const ChunkGrid square = *chunk_grid(Dims{5, 5}, Dims{4, 4}, 1, 1);
  EXPECT_EQ(chunk_byte_sizes(square), (std::vector<uint64_t>{16, 4, 4, 1}));
}

TEST(ChunkGrid, OneExtentCutsTheFlatElements) {
  const Dims dims{2, 3};
  const ChunkGrid grid = *check_chunk_shape(Dims{2}, 6 * 8, 8, {}, &dims, false, 2);
  EXPECT_EQ(grid.dims, (Dims{6}));
  EXPECT_EQ(grid.chunk_total, 3u);
  EXPECT_EQ(grid.components, 1u);
}

TEST(ChunkGrid, AColumnMajorArrayIsCutOverItsReversedAxes) {
  const Dims dims{2, 3};
  // Both shapes are reversed, so that the last axis is the one contiguous in memory.
  const ChunkGrid grid = *check_chunk_shape(Dims{2, 1}, 6, 1, {}, &dims, true, 1);
  EXPECT_EQ(grid.dims, (Dims{3, 2}));
  EXPECT_EQ(grid.chunk_dims, (Dims{1, 2}));
  EXPECT_EQ(grid.chunk_total, 3u);
}

TEST(ChunkGrid, RefusesShapesThatDoNotFit) {
  const Dims two{4, 4};
  EXPECT_EQ(check_chunk_shape(Dims{0, 2}, 16, 1, {}, &two, false, 1).error().text(), "_ArrayChunks_ holds a zero");
  EXPECT_EQ(check_chunk_shape(Dims{1, 1, 1}, 16, 1, {}, &two, false, 1).error().text(),
            "_ArrayChunks_ has more dimensions than _ArraySize_");
  // The omitted third axis takes its full extent, here 0, and so yields a zero chunk extent. A
  // zero on an axis with a given chunk extent just means no chunks.
  const Dims empty_axis{4, 4, 0};
  EXPECT_EQ(check_chunk_shape(Dims{2, 2}, 0, 1, {}, &empty_axis, false, 1).error().text(),
            "_ArrayChunks_ holds a zero");
  const Dims no_rows{0, 4};
  EXPECT_EQ(check_chunk_shape(Dims{2, 2}, 0, 1, {}, &no_rows, false, 1)->chunk_total, 0u);
  EXPECT_EQ(check_chunk_shape(Dims{2, 2}, 10, 1, Dims{2, 4}, nullptr, false, 1).error().text(),
            "_ArrayChunks_ does not match _ArrayZipSize_");
}

TEST(ChunkGrid, GatherAndScatterAreInverse) {
  // A complex 3 x 5 array of 2-byte parts, cut into 2 x 2 chunks.
  const ChunkGrid grid = *chunk_grid(Dims{3, 5}, Dims{2, 2}, 2, 2);
  std::vector<uint8_t> array(3 * 5 * 2 * 2);
  std::iota(array.begin(), array.end(), 0);
  std::vector<uint8_t> rebuilt(array.size());
  const std::vector<uint64_t> sizes = chunk_byte_sizes(grid);
  for (uint64_t i = 0; i < grid.chunk_total; ++i) {
    std::vector<uint8_t> chunk(sizes[i]);
    chunk_gather(grid, i, array, chunk);
    chunk_scatter(grid, i, chunk, rebuilt);
  }
  EXPECT_EQ(rebuilt, array);
  // The last chunk is the 1 x 1 corner: element (2, 4), real then imaginary part.
  std::vector<uint8_t> corner(sizes.back());
  chunk_gather(grid, grid.chunk_total - 1, array, corner);
  // Element (2, 4) has the index 2 * 5 + 4 = 14, so its real part is at byte 28. The imaginary
  // parts form a second plane of their own after 15 * 2 = 30 bytes, at 30 + 28 = 58.
  EXPECT_EQ(corner, (std::vector<uint8_t>{28, 29, 58, 59}));
}

}  // namespace
}  // namespace zop
