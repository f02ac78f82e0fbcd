// `_ArrayZipData_`: one payload, or a list of chunks when `_ArrayChunks_` cuts the array into a grid.
#include <atomic>
#include <cstring>

#include "platform/arithmetic.h"
#include "platform/pages.h"
#include "vemk-codecs/parallel.h"
#include "vemk/jdata/array_data.h"
#include "vemk/jdata/chunks.h"
#include "vemk/jdata/decoders.h"
#include "vemk/jdata/member.h"
#include "vemk/jdata/payload.h"
#include "vemk/value/access.h"
#include "vemk/value/ndops.h"

namespace zop {
namespace {

// A missing or empty member means no shuffling, and of several numbers the first counts. The
// saturating cast keeps a number beyond 64 bits from overflowing before the sign is tested.
Result<uint64_t> shuffle_size(const Value& object) {
  const Value* member = jdata_member(object, "_ArrayShuffle_");
  if (!member) return 0;
  std::vector<double> values;
  TRY(array_data_to_f64(*member, values));
  if (values.empty()) return 0;
  const int64_t size = saturating_cast<int64_t>(values.front());
  if (size < 0) return jdata_failure("bit-wise shuffled payloads (_ArrayShuffle_ < 0) are not supported");
  return static_cast<uint64_t>(size);
}

// Serves both to recognise a chunk list and to decode it, so both work from the same grid.
Result<ChunkGrid> grid_of(const Value& object, uint64_t total_bytes, const PayloadTarget& target) {
  const Dims chunks = TRY(dimension_list(jdata_member(object, "_ArrayChunks_"), "_ArrayChunks_"));
  return check_chunk_shape(chunks, total_bytes, target.element_width, target.zip_dims, target.array_dims,
                           target.column_major, target.components);
}

/// Whether `zip_data` lists chunks. A list of constants may have arrived packed into a typed array, which is then
/// told from a payload of bytes by its length.
Result<bool> is_chunk_list(const Value& object, const Value& zip_data, uint64_t total_bytes,
                           const PayloadTarget& target) {
  if (!jdata_member(object, "_ArrayChunks_")) return false;
  if (zip_data.is_array()) return true;
  if (!zip_data.is_ndarray() || zip_data.ndarray().complex) return false;
  const NdArray& packed = zip_data.ndarray();
  // Elements wider than a byte cannot be the bytes of a payload, so they must be constants.
  if (element_width(packed.element_type) > 1) return true;
  const Result<ChunkGrid> grid = grid_of(object, total_bytes, target);
  // Single bytes are constants if there is one for each chunk, such as 4 elements for a grid of 2
  // by 2. A grid that cannot be made counts as no match here, and the data are then decoded as one
  // payload.
  return grid && grid->chunk_total == packed.element_count();
}

// Shared by all workers of one list. Buffer i and entry i belong to chunk i. The spans and the
// target are borrowed, so their owners must outlive the parallel run.
struct ChunkJob {
  std::span<ByteBuffer> buffers;
  std::span<const Value> entries;
  std::string_view codecs;
  const PayloadTarget& target;
  uint64_t shuffle;
  uint64_t components;
  std::optional<double> fill;
  std::atomic<bool> failed = false;
};

/// The value of a constant chunk, if the entry is one.
std::optional<double> constant_value(const Value& entry, std::optional<double> fill) {
  // A null entry stands for a chunk of the fill value, or of zeros where none is given. An entry
  // that gives no constant at all goes on to be decoded as data.
  if (entry.is_null()) return fill.value_or(0.0);
  if (entry.is_bool()) return entry.boolean() ? 1.0 : 0.0;
  if (const std::optional<Value> number = jdata_number(entry)) return number->to_double();
  return std::nullopt;
}

// The chunk holds one plane for each component, the real one first: of 64 bytes of complex
// doubles, the first 32 take the constant. The element width must not exceed the 8 bytes of
// `element`.
void fill_constant(MutableBytes chunk, double value, const ChunkJob& job) {
  const size_t width = job.target.element_width;
  const size_t first_plane = chunk.size() / job.components;
  uint8_t element[8] = {};
  convert_elements(Bytes(reinterpret_cast<const uint8_t*>(&value), sizeof value), ElementType::Double,
                   MutableBytes(element, width), job.target.type, 1);
  // The bytes are tested and not the value, so that a negative zero in a floating-point type keeps
  // its sign bit.
  bool all_zero = true;
  for (size_t i = 0; i < width; ++i) all_zero &= element[i] == 0;
  if (all_zero) {
    std::fill_n(chunk.data(), first_plane, uint8_t{0});
  } else {
    for (size_t at = 0; at + width <= first_plane; at += width) std::memcpy(&chunk[at], element, width);
  }
  // The imaginary part of a constant is 0.
  std::fill(chunk.begin() + static_cast<ptrdiff_t>(first_plane), chunk.end(), uint8_t{0});
}

// An entry is a constant, a typed array of plain numbers, or a payload to decompress, tried in
// this order.
Result<void> decode_one_chunk(const ChunkJob& job, const Value& entry, MutableBytes chunk) {
  if (const std::optional<double> constant = constant_value(entry, job.fill)) {
    fill_constant(chunk, *constant, job);
    return {};
  }
  // Typed arrays of single unsigned bytes are left out because they hold a compressed payload;
  // other element types are taken as the numbers themselves.
  if (entry.is_ndarray() && !entry.ndarray().complex && entry.ndarray().element_type != ElementType::Uint8 &&
      entry.ndarray().element_type != ElementType::Byte) {
    const NdArray& array = entry.ndarray();
    // The conversion writes as many elements as the array has, so a count that does not fit the
    // chunk must be refused first.
    if (array.element_count() * job.target.element_width != chunk.size()) {
      return jdata_failure("an uncompressed chunk has the wrong number of elements");
    }
    // The conversion reads the elements as one flat run, so a transposed array is brought into
    // order before.
    const NdArray rows = is_transposed(array) ? ndarray_to_order(array, false) : clone_ndarray(array);
    convert_elements(rows.bytes(), rows.element_type, chunk, job.target.type, rows.element_count());
    return {};
  }
  const PayloadBytes bytes = TRY(value_bytes(entry));
  TRY(decompress_payload(job.codecs, bytes, chunk, job.shuffle));
  // Just decompressed bytes can have the foreign byte order; constants and converted arrays
  // returned above.
  if (job.target.byte_swap) {
    byte_swap_elements(chunk, chunk.size() / job.target.element_width, job.target.element_width);
  }
  return {};
}

// Each index writes to its own buffer, so the workers need no lock. The flag merely spares work
// once a chunk has failed and guards no other data, hence the relaxed order. The error itself is
// dropped, and the caller reports a general one.
void decode_chunk(ChunkJob& job, size_t index) {
  if (job.failed.load(std::memory_order_relaxed)) return;
  ByteBuffer& buffer = job.buffers[index];
  if (!decode_one_chunk(job, job.entries[index], MutableBytes(buffer.data(), buffer.size()))) {
    job.failed.store(true, std::memory_order_relaxed);
  }
}

/// The entries of a chunk list; a typed array of constants becomes one number for each element.
std::vector<Value> chunk_entries(const Value& zip_data) {
  if (zip_data.is_array()) return std::vector<Value>(zip_data.array().begin(), zip_data.array().end());
  const NdArray& packed = zip_data.ndarray();
  std::vector<Value> entries;
  entries.reserve(packed.element_count());
  for (size_t i = 0; i < packed.element_count(); ++i) entries.push_back(Value::from_f64(ndarray_get_f64(packed, i)));
  return entries;
}

}  // namespace

// Handles a single payload here and passes a chunk list on to decode_chunk_list. The shuffle size
// is read first because both ways need it.
Result<void> decode_zip_payload(const Value& object, const Value& zip_data, std::string_view codecs,
                                MutableBytes destination, const PayloadTarget& target) {
  const uint64_t shuffle = TRY(shuffle_size(object));
  if (TRY(is_chunk_list(object, zip_data, destination.size(), target))) {
    return decode_chunk_list(object, zip_data, codecs, destination, target, shuffle);
  }
  // Where no chunks are named, the bytes are all that counts of a payload, whether it came as a list or typed. Bytes
  // that the caller gives up are the decode's own, and a large payload's pages may go as soon as they are decoded:
  // from that size on, storage is always a mapping.
  std::optional<NdStorage> taken;
  if (target.lent && zip_data.is_ndarray() && !jdata_member(object, "_ArrayChunks_")) {
    const NdArray& payload = zip_data.ndarray();
    if (element_width(payload.element_type) == 1 && !payload.complex) {
      taken = target.lent->take(payload);
    } else {
      target.lent->note_borrowed(payload);
    }
  }
  // The borrowed bytes point into `taken`, which therefore lives outside the branch above and must
  // last until decompression ends. If the storage was not handed over, the bytes come from the
  // value itself.
  const PayloadBytes bytes = taken ? PayloadBytes::borrowed(taken->bytes()) : TRY(value_bytes(zip_data));
  TRY(decompress_payload(codecs, bytes, destination, shuffle, taken && bytes.bytes().size() >= LARGE_BUFFER_BYTES));
  if (target.byte_swap) {
    byte_swap_elements(destination, destination.size() / target.element_width, target.element_width);
  }
  return {};
}

// Decodes each chunk into a buffer of its own, in parallel, and then copies the buffers to their
// places in `destination`.
Result<void> decode_chunk_list(const Value& object, const Value& zip_data, std::string_view codecs,
                               MutableBytes destination, const PayloadTarget& target, uint64_t shuffle) {
  const ChunkGrid grid = TRY(grid_of(object, destination.size(), target));
  const std::vector<Value> entries = chunk_entries(zip_data);
  // Entries, buffers and grid positions are paired by index alone, so their numbers must agree
  // before any work starts.
  if (grid.chunk_total != entries.size()) return jdata_failure("the number of chunks does not match _ArrayChunks_");
  std::optional<double> fill;
  // A fill value that is neither a boolean nor a number leaves `fill` unset, and null entries then
  // become 0.
  if (const Value* member = jdata_member(object, "_ArrayFillValue_")) {
    if (member->is_bool()) fill = member->boolean() ? 1.0 : 0.0;
    if (const std::optional<Value> number = jdata_number(*member)) fill = number->to_double();
  }
  std::vector<ByteBuffer> buffers;
  buffers.reserve(entries.size());
  // All buffers exist before the workers start, so a failed allocation is returned from here and
  // the workers never resize the list.
  for (const uint64_t size : chunk_byte_sizes(grid)) buffers.push_back(TRY(alloc_zeroed_checked(size)));
  ChunkJob job{.buffers = buffers,
               .entries = entries,
               .codecs = codecs,
               .target = target,
               .shuffle = shuffle,
               .components = grid.components,
               .fill = fill};
  run_parallel_scoped(entries.size(), destination.size(), [&](size_t index) { decode_chunk(job, index); });
  if (job.failed.load(std::memory_order_relaxed)) return jdata_failure("a chunk could not be decoded");
  // Scattering waits until every chunk has succeeded, so a failed chunk leaves `destination`
  // untouched.
  for (size_t i = 0; i < buffers.size(); ++i) chunk_scatter(grid, i, buffers[i].bytes(), destination);
  return {};
}

}  // namespace zop
