/*
 * Cuts an array's stored bytes into chunks, encodes the chunks on several threads and appends the
 * result to the members of an annotation. The requested shape is first completed and checked, then
 * turned into one grid that every step reads. For each chunk index a job shared by the threads
 * locates the chunk, views or gathers its bytes, and yields either a single number or the output
 * of the codec chain. Each result goes to the slot of its own index, so the entries stay in grid
 * order whichever thread finishes first. Choosing a shape automatically is a separate calculation
 * on extents and element size alone.
 */
#include "vemk/jdata/encode_chunks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/arithmetic.h"
#include "vemk-codecs/parallel.h"
#include "vemk/jdata/chunks.h"
#include "vemk/jdata/member.h"
#include "vemk/value/ndops.h"

namespace zop {
namespace {

/// Arrays smaller than this are compressed whole.
constexpr double AUTO_CHUNK_MIN_BYTES = 2 * MIB;
/// Up to this size chunks hold about 256 KiB, above it about 1 MiB.
constexpr double AUTO_CHUNK_LARGE_BYTES = 64 * MIB;
constexpr double AUTO_CHUNK_SMALL_BUDGET = 256 * KIB;
constexpr double AUTO_CHUNK_LARGE_BUDGET = 1 * MIB;

/// The largest signed 32-bit magnitude that a uniform chunk writes as an integer.
constexpr double UNIFORM_INTEGER_LIMIT = 2147483647.0;

/// One extent cuts the flat run of elements; several are completed with the array's own and clipped to them.
Result<Dims> normalise_chunk_shape(std::span<const uint64_t> shape, std::span<const uint64_t> dims) {
  if (shape.size() == 1) {
    if (shape[0] == 0) return jdata_failure("chunks hold a zero");
    return Dims(shape.begin(), shape.end());
  }
  // This check must come before the insert, which starts copying at `dims.begin() + shape.size()`.
  if (shape.size() > dims.size()) return jdata_failure("chunks have more dimensions than the array");
  Dims normal(shape.begin(), shape.end());
  normal.insert(normal.end(), dims.begin() + static_cast<ptrdiff_t>(shape.size()), dims.end());
  for (size_t axis = 0; axis < normal.size(); ++axis) {
    if (normal[axis] == 0) return jdata_failure("chunks hold a zero");
    // For an array of 100 x 80 x 3, a request of {64, 200} is completed to {64, 200, 3} and
    // clipped to {64, 80, 3}. The inner maximum keeps the extent at 1 on an empty axis, so a chunk
    // extent never becomes zero here.
    normal[axis] = std::min(normal[axis], std::max<uint64_t>(dims[axis], 1));
  }
  return normal;
}

uint64_t product(std::span<const uint64_t> extents) {
  uint64_t count = 1;
  for (const uint64_t extent : extents) count *= extent;
  return count;
}

/// Whether each chunk is one run of the storage: it spans every axis but the first.
bool chunks_are_runs(const ChunkGrid& grid) {
  // The planes of a complex array lie apart, so a chunk with two components can't be one run.
  return grid.components == 1 &&
         std::ranges::equal(std::span(grid.dims).subspan(1), std::span(grid.chunk_dims).subspan(1));
}

// Treats the offsets as digits, with the last axis varying fastest: in dims {10, 20}, offsets {2,
// 3} give 2 * 20 + 3 = 43. The result counts elements, not bytes.
uint64_t linear_index(const ChunkGrid& grid, std::span<const uint64_t> offsets) {
  uint64_t index = 0;
  for (size_t axis = 0; axis < grid.dims.size(); ++axis) index = index * grid.dims[axis] + offsets[axis];
  return index;
}

/// The number that stands for a chunk whose elements all equal its first, if it is one.
std::optional<Value> uniform_value(Bytes chunk, const ChunkGrid& grid, ElementType type) {
  const size_t width = grid.element_width;
  const size_t plane = chunk.size() / grid.components;
  // An empty chunk has no first element to compare with.
  if (plane < width) return std::nullopt;
  const Bytes first = chunk.first(width);
  for (size_t at = width; at < plane; at += width) {
    if (std::memcmp(&chunk[at], first.data(), width) != 0) return std::nullopt;
  }
  // Only the first plane was compared above. A complex chunk counts as uniform only if its second
  // plane is all zero bytes, since one real number has to stand for both.
  if (std::ranges::any_of(chunk.subspan(plane), [](uint8_t byte) { return byte != 0; })) return std::nullopt;
  uint8_t as_double[sizeof(double)] = {};
  convert_elements(first, type, as_double, ElementType::Double, 1);
  const double number = load_le<double>(as_double);
  uint8_t back[sizeof(double)] = {};
  convert_elements(as_double, ElementType::Double, MutableBytes(back).first(width), type, 1);
  // The number must convert back to the same bytes. A 64-bit integer such as 2^53 + 1 has no exact
  // double, so a chunk filled with it goes through the codecs instead.
  if (!std::isnan(number) && std::memcmp(back, first.data(), width) != 0) return std::nullopt;
  // Negative zero stays a double, which keeps its sign.
  const bool integral = std::trunc(number) == number && !(number == 0 && std::signbit(number));
  if (integral && std::fabs(number) < UNIFORM_INTEGER_LIMIT) {
    return Value::from_i64(static_cast<int64_t>(number), ElementType::Int32);
  }
  return Value::from_f64(number);
}

// One job serves all the threads. It holds references, so the options, source, grid and entries
// must outlive the run. Threads share only `failed`; each index writes its own element of
// `entries`, which therefore needs no lock but must have its full size beforehand.
struct ChunkJob {
  const JdataEncodeOptions& options;
  const EncodeSource& source;
  const ChunkGrid& grid;
  bool flat;
  std::vector<Value>& entries;
  std::atomic<bool> failed{false};

  Result<Value> encode(uint64_t index) const {
    const ChunkExtent place = chunk_strides(grid, index);
    const size_t size = product(place.extents) * grid.element_width * grid.components;
    Bytes bytes;
    // Declared outside the branch because `bytes` may view it until the codec chain has run.
    ByteBuffer gathered;
    if (chunks_are_runs(grid)) {
      // No copy is made here; the codecs read straight from the source.
      bytes = source.bytes.subspan(linear_index(grid, place.offsets) * grid.element_width, size);
    } else {
      gathered = TRY(alloc_zeroed_checked(size));
      chunk_gather(grid, index, source.bytes, gathered);
      bytes = gathered.bytes();
    }
    if (options.uniform_chunks) {
      if (std::optional<Value> number = uniform_value(bytes, grid, source.data_type)) return std::move(*number);
    }
    // The grid lists the axes in storage order, so its last two are the fastest-varying ones in either order.
    uint64_t dim0 = 0;
    uint64_t dim1 = 1;
    // The two fastest extents are passed on only for a chunk cut along the array's axes with a
    // single component; in other cases the chain gets 0 and 1.
    if (!flat && grid.components == 1 && last_codec_is_labelac(options.codec_list)) {
      dim0 = place.extents.back();
      dim1 = place.extents.size() > 1 ? place.extents[place.extents.size() - 2] : 1;
    }
    return apply_codec_chain(options, bytes, grid.element_width, dim0, dim1);
  }

  void operator()(size_t index) {
    // After one failure the remaining chunks are skipped. Relaxed order is enough, as the flag
    // publishes no other data.
    if (failed.load(std::memory_order_relaxed)) return;
    Result<Value> entry = encode(index);
    if (!entry) {
      failed.store(true, std::memory_order_relaxed);
    } else {
      entries[index] = std::move(*entry);
    }
  }
};

}  // namespace

// Gives an empty shape when the array should stay whole: fewer than two dimensions, or under the
// minimum size, which includes any array with a zero extent. The total is kept in doubles so that
// huge extents can't wrap around.
Dims auto_chunk_shape(std::span<const uint64_t> dims, uint64_t element_bytes) {
  const double width = static_cast<double>(std::max<uint64_t>(element_bytes, 1));
  double total = width;
  for (const uint64_t extent : dims) total *= static_cast<double>(extent);
  if (dims.size() < 2 || total < AUTO_CHUNK_MIN_BYTES) return {};
  double budget = (total <= AUTO_CHUNK_LARGE_BYTES ? AUTO_CHUNK_SMALL_BUDGET : AUTO_CHUNK_LARGE_BUDGET) / width;
  Dims shape(dims.size(), 0);
  size_t unassigned = dims.size();
  double edge = 1;
  // Axes shorter than the even edge are taken whole, and their share of the budget goes to the
  // others, which raises the edge for the next round. With dims {1000, 1000, 3} and 8-byte
  // elements the budget is 32768 elements and the edge about 32; the axis of 3 is taken whole,
  // leaving about 10923 elements and an edge of about 104.5.
  while (unassigned > 0) {
    edge = std::pow(std::max(budget, 1.0), 1.0 / static_cast<double>(unassigned));
    bool assigned = false;
    for (size_t axis = 0; axis < dims.size(); ++axis) {
      if (shape[axis] != 0 || static_cast<double>(dims[axis]) > edge) continue;
      shape[axis] = std::max<uint64_t>(dims[axis], 1);
      budget /= static_cast<double>(shape[axis]);
      --unassigned;
      assigned = true;
    }
    if (!assigned) break;
  }
  // Rounds the edge to the nearest power of two on a log scale, so 104.5 becomes 128 and the
  // example ends as {128, 128, 3}. The upper clamp keeps the shift below within 64 bits.
  const int power = std::clamp(static_cast<int>(std::floor(std::log2(edge) + 0.5)), 0, 62);
  for (size_t axis = 0; axis < dims.size(); ++axis) {
    if (shape[axis] == 0) shape[axis] = std::min(dims[axis], uint64_t{1} << power);
  }
  return shape;
}

Result<void> encode_chunked_payload(const JdataEncodeOptions& options, const EncodeSource& source,
                                    std::vector<Entry>& members) {
  const Dims shape = TRY(normalise_chunk_shape(source.chunk_shape, source.dims));
  const bool flat = shape.size() == 1;
  const Dims array_dims(source.dims.begin(), source.dims.end());
  const uint64_t zip_dims[] = {source.components, product(source.dims)};
  const ChunkGrid grid = TRY(check_chunk_shape(shape, source.bytes.size(), source.width, zip_dims,
                                               flat ? nullptr : &array_dims, source.column_major, source.components));
  std::vector<Value> entries(grid.chunk_total);
  ChunkJob job{.options = options, .source = source, .grid = grid, .flat = flat, .entries = entries};
  // Allows about one thread for each MiB: 5 MiB in 3 chunks with 8 workers runs on min(8, 5, 3) =
  // 3 threads.
  const size_t by_size = source.bytes.empty() ? grid.chunk_total : std::max<size_t>(source.bytes.size() / MIB, 1);
  const size_t threads = std::min({worker_count(), by_size, static_cast<size_t>(grid.chunk_total)});
  run_on_threads(grid.chunk_total, threads, [&](size_t index) { job(index); });
  if (job.failed.load(std::memory_order_relaxed)) return jdata_failure("a chunk could not be encoded");
  // Records the completed and clipped shape, not the one requested.
  members.push_back({String("_ArrayChunks_"), smallest_uint_array(shape)});
  if (options.chunk_index && !options.text_payload) {
    members.push_back({String("_ArrayChunkIndex_"),
                       value_from_ndarray(TRY(ndarray_zeroed(ElementType::Uint64, {grid.chunk_total + 1})))});
  }
  members.push_back({String("_ArrayZipData_"), array_from_vec(std::move(entries))});
  return {};
}

}  // namespace zop
