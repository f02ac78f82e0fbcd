/*
 * Converts between whole elements and byte planes. `shuffle` and the two forms of `unshuffle`
 * check their sizes and then run one loop over the whole buffer, compiled separately for the
 * common element sizes. `join_pieces` does the same for planes scattered over pieces of any
 * length: it cuts the output into slices for several threads, and each slice finds its stretches
 * of plane through a shared, read-only `PieceTable`.
 */
#include "vemk-codecs/shuffle.h"

#include <algorithm>
#include <vector>

#include "platform/arithmetic.h"
#include "platform/fatal.h"
#include "vemk-codecs/parallel.h"

namespace zop {
namespace {

/// Whole huge pages for the common element sizes, so that no two threads fault on the same one.
constexpr size_t SLICE_BYTES = 2 * MIB;

void require(bool condition, std::string_view fault) {
  if (!condition) fatal(fault);
}

/// Passes the common element sizes as constants, for which the compiler makes vector code.
void with_element_size(size_t size, const auto& body) {
  switch (size) {
    case 1: return body(std::integral_constant<size_t, 1>());
    case 2: return body(std::integral_constant<size_t, 2>());
    case 4: return body(std::integral_constant<size_t, 4>());
    case 8: return body(std::integral_constant<size_t, 8>());
    default: return body(size);
  }
}

void split_elements(const uint8_t* elements, uint8_t* planes, size_t count, auto element_size) {
#pragma GCC ivdep
  for (size_t i = 0; i < count; ++i) {
    for (size_t k = 0; k < element_size; ++k) planes[k * count + i] = elements[i * element_size + k];
  }
}

// `plane(k)` gives the start of plane k, so one loop serves planes that adjoin and planes that lie
// apart. `elements` must not overlap any of them.
void merge_planes(const auto& plane, uint8_t* __restrict elements, size_t count, auto element_size) {
  for (size_t i = 0; i < count; ++i) {
    for (size_t k = 0; k < element_size; ++k) elements[i * element_size + k] = plane(k)[i];
  }
}

/// Pieces, addressed as if they lay end to end.
class PieceTable {
 public:
  explicit PieceTable(std::span<const Bytes> pieces) : pieces_(pieces) {
    for (const Bytes piece : pieces) ends_.push_back(size() + piece.size());
  }

  size_t size() const { return ends_.empty() ? 0 : ends_.back(); }

  /// The bytes from `offset` to the end of the piece that holds it.
  Bytes run_at(size_t offset) const {
    // The first end beyond `offset` belongs to the piece that holds it, and empty pieces are
    // passed over. Sizes 3, 0 and 5 give the ends 3, 3 and 8, so offset 3 finds the last piece and
    // all 5 of its bytes. `offset` must be less than `size()`.
    const auto i = static_cast<size_t>(std::ranges::upper_bound(ends_, offset) - ends_.begin());
    return pieces_[i].last(ends_[i] - offset);
  }

 private:
  std::span<const Bytes> pieces_;
  std::vector<size_t> ends_;
};

/// Fills `slice` with the elements from number `first` on, in runs within which no plane leaves its piece.
void unshuffle_slice(const PieceTable& table, size_t first, MutableBytes slice, size_t element_size) {
  // Rounds down, so bytes after the last whole element count as lying behind the last plane.
  const size_t plane_size = table.size() / element_size;
  std::vector<Bytes> planes(element_size);
  while (!slice.empty()) {
    // Ten elements of two bytes in pieces of 4 and 16 bytes take two runs: plane 0 leaves the
    // first piece after 4 elements, and the other 6 follow. No run is empty, because `run_at`
    // gives at least one byte, so the loop ends.
    size_t run = slice.size() / element_size;
    for (size_t k = 0; k < element_size; ++k) {
      planes[k] = table.run_at(k * plane_size + first);
      run = std::min(run, planes[k].size());
    }
    unshuffle_planes(planes, slice.first(run * element_size), run, element_size);
    slice = slice.subspan(run * element_size);
    first += run;
  }
}

}  // namespace

void shuffle(Bytes source, MutableBytes destination, size_t count, size_t element_size) {
  require(source.size() == checked_mul(count, element_size), "shuffle source size");
  require(destination.size() == source.size(), "shuffle destination size");
  // Two empty buffers pass the checks above with an element size of 0, so it needs its own.
  require(element_size > 0, "element size");
  with_element_size(element_size, [&](auto size) { split_elements(source.data(), destination.data(), count, size); });
}

void unshuffle(Bytes source, MutableBytes destination, size_t count, size_t element_size) {
  require(source.size() == checked_mul(count, element_size), "unshuffle source size");
  require(destination.size() == source.size(), "unshuffle destination size");
  require(element_size > 0, "element size");
  const auto plane = [&](size_t k) { return source.data() + k * count; };
  with_element_size(element_size, [&](auto size) { merge_planes(plane, destination.data(), count, size); });
}

void unshuffle_planes(std::span<const Bytes> planes, MutableBytes destination, size_t count, size_t element_size) {
  require(planes.size() == element_size, "plane count");
  require(destination.size() == checked_mul(count, element_size), "unshuffle destination size");
  require(std::ranges::all_of(planes, [&](Bytes plane) { return plane.size() >= count; }), "plane too short");
  require(element_size > 0, "element size");
  if (element_size == 1) return copy_bytes(destination.data(), planes[0].first(count));
  const auto plane = [&](size_t k) { return planes[k].data(); };
  with_element_size(element_size, [&](auto size) { merge_planes(plane, destination.data(), count, size); });
}

void join_pieces(std::span<const Bytes> pieces, MutableBytes destination, size_t element_size) {
  const PieceTable table(pieces);
  require(table.size() == destination.size(), "joined size");
  // Size 0 means plain joining, which is the same as one plane of single bytes.
  element_size = std::max<size_t>(element_size, 1);
  const MutableBytes elements = destination.first(destination.size() - destination.size() % element_size);
  // Slices hold whole elements, so no element is shared by two threads. Elements of 3 bytes give
  // 699051 to a slice, which is 2097153 bytes.
  const size_t slice_count = ceil_div(SLICE_BYTES, element_size);
  const size_t slice_size = slice_count * element_size;
  run_parallel_scoped(ceil_div(elements.size(), slice_size), elements.size(), [&](size_t slice) {
    unshuffle_slice(table, slice * slice_count, piece_of(elements, slice * slice_size, slice_size), element_size);
  });
}

}  // namespace zop
