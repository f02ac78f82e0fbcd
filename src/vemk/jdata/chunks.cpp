/*
 * Cuts an array into a grid of blocks and copies single blocks between their own packed bytes and
 * their scattered places in the array. The grid is built first, from the chunk extents and
 * whichever dimensions the annotation supplies, and the later steps read it without changing it. A
 * chunk number becomes an offset and a clipped extent along each axis, and these become contiguous
 * runs along the last axis, repeated for each component plane. Both copy directions go through
 * that one mapping, so they agree on the layout.
 */
#include "vemk/jdata/chunks.h"

#include <algorithm>
#include <cstring>

#include "platform/fatal.h"
#include "vemk/jdata/member.h"

namespace zop {
namespace {

[[gnu::cold]] std::unexpected<DataError> chunk_shape_error(std::string message) {
  return malformed(std::move(message));
}

uint64_t product(std::span<const uint64_t> values) {
  uint64_t total = 1;
  for (const uint64_t value : values) total *= value;
  return total;
}

/// Visits the runs of one component plane of a chunk: `copy(chunk offset, array offset, length)` in bytes.
template <class Copy>
void for_each_run(const ChunkGrid& grid, const ChunkExtent& place, Copy copy) {
  const size_t axes = grid.dims.size();
  // The loop below copies before it tests for the end, so an empty chunk has to leave here. With
  // no axes, `axes - 1` would wrap.
  if (axes == 0 || std::ranges::find(place.extents, 0) != place.extents.end()) return;
  const uint64_t width = grid.element_width;
  std::vector<uint64_t> strides(axes, 1);
  // Strides count elements, not bytes: dims {3, 4, 5} give {20, 5, 1}.
  for (size_t axis = axes - 1; axis > 0; --axis) strides[axis - 1] = strides[axis] * grid.dims[axis];
  const uint64_t run = place.extents[axes - 1] * width;
  std::vector<uint64_t> at(axes - 1, 0);
  size_t chunk_offset = 0;
  while (true) {
    uint64_t element = place.offsets[axes - 1];
    for (size_t axis = 0; axis + 1 < axes; ++axis) element += (place.offsets[axis] + at[axis]) * strides[axis];
    copy(chunk_offset, element * width, run);
    chunk_offset += run;
    // Counts like an odometer over the outer axes: a counter that reaches its extent returns to 0
    // and carries to the axis on its left. `axis` gets to 0 once the first axis has wrapped, or at
    // once for a grid of one axis, which has a single run.
    size_t axis = axes - 1;
    while (axis > 0 && ++at[axis - 1] == place.extents[axis - 1]) at[--axis] = 0;
    if (axis == 0) return;
  }
}

/// Copies between a chunk's bytes and the array's, in the direction that `copy(chunk at, array at, length)` takes.
template <class Copy>
void copy_planes(const ChunkGrid& grid, uint64_t index, size_t chunk_size, size_t array_size, Copy copy) {
  const ChunkExtent place = chunk_strides(grid, index);
  const uint64_t chunk_plane = product(place.extents) * grid.element_width;
  const uint64_t array_plane = product(grid.dims) * grid.element_width;
  for (uint64_t plane = 0; plane < grid.components; ++plane) {
    for_each_run(grid, place, [&](size_t chunk_at, size_t array_at, size_t length) {
      chunk_at += plane * chunk_plane;
      array_at += plane * array_plane;
      // Only the upper ends are checked, before the copy touches memory. A buffer larger than
      // needed passes, and its tail stays unused.
      if (chunk_at + length > chunk_size || array_at + length > array_size)
        fatal("jdata: a chunk lies outside its array");
      copy(chunk_at, array_at, length);
    });
  }
}

}  // namespace

Result<ChunkGrid> chunk_grid(std::span<const uint64_t> dims, std::span<const uint64_t> chunks, uint64_t element_width,
                             uint64_t components) {
  if (dims.size() < chunks.size()) return chunk_shape_error("_ArrayChunks_ has more dimensions than the array");
  ChunkGrid grid{.dims = Dims(dims.begin(), dims.end()),
                 .chunk_dims = {},
                 .chunk_counts = {},
                 .chunk_total = 1,
                 .element_width = element_width,
                 .components = components};
  for (size_t axis = 0; axis < dims.size(); ++axis) {
    const uint64_t requested = axis < chunks.size() ? chunks[axis] : dims[axis];
    if (requested == 0) return chunk_shape_error("_ArrayChunks_ holds a zero");
    // An extent beyond the axis is cut down to it, giving one chunk. The lower bound of 1 keeps
    // the division below defined for an empty axis, whose count is then 0. An axis of 7 cut by 3
    // gives (7 + 2) / 3 = 3 chunks.
    const uint64_t extent = std::max<uint64_t>(std::min(dims[axis], requested), 1);
    grid.chunk_dims.push_back(extent);
    grid.chunk_counts.push_back(dims[axis] == 0 ? 0 : (dims[axis] + extent - 1) / extent);
  }
  for (const uint64_t count : grid.chunk_counts) grid.chunk_total *= count;
  return grid;
}

Result<ChunkGrid> check_chunk_shape(std::span<const uint64_t> chunks, uint64_t total_bytes, uint64_t element_width,
                                    std::span<const uint64_t> zip_dims, const Dims* array_dims, bool column_major,
                                    uint64_t components) {
  // The flat case ignores dimensions, order and components, so the two planes of a complex array
  // form one run and a chunk may span both. 48 bytes of width 4 cut by 5 give chunks of 5, 5 and 2
  // elements.
  if (chunks.size() == 1) {
    const uint64_t flat[] = {total_bytes / element_width};
    return chunk_grid(flat, chunks, element_width, 1);
  }
  if (array_dims) {
    if (chunks.size() > array_dims->size()) {
      return chunk_shape_error("_ArrayChunks_ has more dimensions than _ArraySize_");
    }
    Dims dims = *array_dims;
    // Missing trailing axes must be filled in before the reversal, since `chunk_grid` would add
    // them at the wrong end afterwards. Column-major dims {4, 6, 8} with chunks {2, 3} become {8,
    // 6, 4} and {8, 3, 2}, which describe the same storage row-major.
    Dims extended(chunks.begin(), chunks.end());
    extended.insert(extended.end(), dims.begin() + static_cast<ptrdiff_t>(chunks.size()), dims.end());
    if (column_major) {
      std::ranges::reverse(dims);
      std::ranges::reverse(extended);
    }
    return chunk_grid(dims, extended, element_width, components);
  }
  const Dims dims = zip_dims.empty() ? Dims{total_bytes / element_width} : Dims(zip_dims.begin(), zip_dims.end());
  const uint64_t count = TRY(checked_element_count(dims));
  if (chunks.size() != dims.size() || total_bytes != element_width * count) {
    return chunk_shape_error("_ArrayChunks_ does not match _ArrayZipSize_");
  }
  return chunk_grid(dims, chunks, element_width, 1);
}

ChunkExtent chunk_strides(const ChunkGrid& grid, uint64_t index) {
  const size_t axes = grid.dims.size();
  ChunkExtent place{.offsets = Dims(axes), .extents = Dims(axes)};
  // Peels the index apart from the last axis, the fastest. Dims {5, 7} in chunks of {2, 3} have 3
  // by 3 chunks; index 5 gives 5 % 3 = 2, so offset 6 and extent 1, then 5 / 3 = 1, so offset 2
  // and extent 2. The index must be below `chunk_total`.
  for (size_t axis = axes; axis-- > 0;) {
    const uint64_t count = grid.chunk_counts[axis];
    const uint64_t coordinate = count == 0 ? 0 : index % count;
    place.offsets[axis] = coordinate * grid.chunk_dims[axis];
    place.extents[axis] =
        std::min(grid.dims[axis] - std::min(grid.dims[axis], place.offsets[axis]), grid.chunk_dims[axis]);
    index /= std::max<uint64_t>(count, 1);
  }
  return place;
}

std::vector<uint64_t> chunk_byte_sizes(const ChunkGrid& grid) {
  std::vector<uint64_t> sizes;
  sizes.reserve(grid.chunk_total);
  for (uint64_t index = 0; index < grid.chunk_total; ++index) {
    sizes.push_back(product(chunk_strides(grid, index).extents) * grid.element_width * grid.components);
  }
  return sizes;
}

void chunk_scatter(const ChunkGrid& grid, uint64_t index, Bytes chunk, MutableBytes array) {
  copy_planes(grid, index, chunk.size(), array.size(), [&](size_t chunk_at, size_t array_at, size_t length) {
    std::memcpy(&array[array_at], &chunk[chunk_at], length);
  });
}

void chunk_gather(const ChunkGrid& grid, uint64_t index, Bytes array, MutableBytes chunk) {
  copy_planes(grid, index, chunk.size(), array.size(), [&](size_t chunk_at, size_t array_at, size_t length) {
    std::memcpy(&chunk[chunk_at], &array[array_at], length);
  });
}

}  // namespace zop
