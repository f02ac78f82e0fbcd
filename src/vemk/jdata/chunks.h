// Chunked arrays: the elements cut into a grid of blocks that are compressed one by one, numbered row-major over the
// grid. `_ArrayChunks_` gives the extent of a chunk along each axis; missing trailing axes are taken whole, and a
// single extent cuts the flat run of elements instead. Chunks at the far edges are clipped.
//
// A chunk's bytes hold its elements row-major, one plane for each component: all real parts, then all imaginary ones.
#pragma once

#include <span>

#include "vemk/error.h"
#include "vemk/value/ndarray.h"

namespace zop {

struct ChunkGrid {
  Dims dims;               ///< of the storage, which is row-major over them
  Dims chunk_dims;         ///< of a whole chunk
  Dims chunk_counts;       ///< chunks along each axis
  uint64_t chunk_total;    ///< 0 when an axis is empty
  uint64_t element_width;  ///< of one component
  uint64_t components;     ///< 2 for the planes of a complex array
};

/// Where one chunk lies in the array, along each axis.
struct ChunkExtent {
  Dims offsets;
  Dims extents;
};

/// The grid of an array of `dims` cut by `chunks`.
Result<ChunkGrid> chunk_grid(std::span<const uint64_t> dims, std::span<const uint64_t> chunks, uint64_t element_width,
                             uint64_t components);

/// The grid of an annotated array, whose storage holds `total_bytes`. `array_dims` is what `_ArraySize_` says, or
/// none for a char array, whose payload size `zip_dims` then gives.
Result<ChunkGrid> check_chunk_shape(std::span<const uint64_t> chunks, uint64_t total_bytes, uint64_t element_width,
                                    std::span<const uint64_t> zip_dims, const Dims* array_dims, bool column_major,
                                    uint64_t components);

ChunkExtent chunk_strides(const ChunkGrid& grid, uint64_t index);

/// The bytes of every chunk, in chunk order.
std::vector<uint64_t> chunk_byte_sizes(const ChunkGrid& grid);

/// Copies chunk `index` from its own bytes into the array's.
void chunk_scatter(const ChunkGrid& grid, uint64_t index, Bytes chunk, MutableBytes array);
/// Copies chunk `index` out of the array's bytes; `chunk` holds exactly its size.
void chunk_gather(const ChunkGrid& grid, uint64_t index, Bytes array, MutableBytes chunk);

}  // namespace zop
