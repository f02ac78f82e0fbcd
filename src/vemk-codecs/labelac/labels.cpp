/*
 * Maps elements to labels and back, and writes and checks the header between them. prepare_labels
 * numbers the distinct values by appearance, then renumbers them by rank so that the header can
 * hold them ascending. read_label_header accepts only what is_sound lets through, and later
 * arithmetic leans on that: the output size cannot overflow, dimensions are not 0, and there is a
 * value wherever there are elements. write_label_values then looks each label up in the value
 * table.
 */
#include "vemk-codecs/labelac/labels.h"

#include <fmt/core.h>

#include <new>

#include "platform/pages.h"

#include "vemk-codecs/labelac/rans.h"

namespace zop::labelac {
namespace {

constexpr uint64_t MAX_DIMENSION = uint64_t{1} << 40;
constexpr uint64_t MAX_OUTPUT_BYTES = uint64_t{1} << 56;

// A size of 0 has no bit set and is refused as well.
bool is_element_size(uint64_t size) { return size <= 8 && std::has_single_bit(size); }

bool fills_whole_planes(const LabelHeader& header) {
  // Two dimensions of up to 2^40 can overflow 64 bits, so an overflowing plane counts as one that
  // does not fit. Neither may be 0 here, since the remainder divides by their product.
  const std::optional<size_t> plane_size = checked_mul(header.dim0, header.dim1);
  return header.element_count == 0 || (plane_size && header.element_count % *plane_size == 0);
}

/// Calls `body` with a zero of the unsigned type of `size` bytes.
auto with_element_type(size_t size, const auto& body) {
  switch (size) {
    case 1: return body(uint8_t{});
    case 2: return body(uint16_t{});
    case 4: return body(uint32_t{});
    // Callers have checked the size, so this is 8.
    default: return body(uint64_t{});
  }
}

/// Numbers the values in order of appearance; false if there are too many.
template <class Element>
bool number_values(Bytes bytes, std::span<Symbol> labels, std::vector<uint64_t>& values) {
  HashMap<uint64_t, Symbol> numbers;
  Symbol number = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    const uint64_t value = load_le<Element>(&bytes[i * sizeof(Element)]);
    // A run of equal values skips the lookup. The test for the first element comes first because
    // values is still empty then.
    if (i == 0 || value != values[number]) {
      const auto [entry, is_new] = numbers.try_emplace(value, static_cast<Symbol>(values.size()));
      if (is_new) values.push_back(value);
      // The number of the 65537th value has wrapped to 0, but this returns before it is used as a
      // label.
      if (values.size() > MAX_LABELS) return false;
      number = entry->second;
    }
    labels[i] = number;
  }
  return true;
}

void sort_values(std::span<Symbol> labels, std::vector<uint64_t>& values) {
  const std::vector<uint64_t> unsorted = values;
  std::ranges::sort(values);
  std::vector<Symbol> ranks;
  ranks.reserve(values.size());
  for (const uint64_t value : unsorted) {
    // Values that appear as 9, 3, 5 sort to 3, 5, 9, so the ranks are 2, 0, 1 and old label 0
    // becomes 2.
    ranks.push_back(static_cast<Symbol>(std::ranges::lower_bound(values, value) - values.begin()));
  }
  for (Symbol& label : labels) label = ranks[label];
}

bool is_sound(const LabelHeader& header, uint64_t value_count, size_t limit) {
  const auto is_dimension = [](uint64_t size) { return size >= 1 && size <= MAX_DIMENSION; };
  const uint64_t max_bytes = limit == 0 ? MAX_OUTPUT_BYTES : std::min(limit, MAX_OUTPUT_BYTES);
  // The order of the tests matters: the element size and the dimensions are known not to be 0
  // before anything divides by them. Dividing the byte limit avoids a product that could overflow.
  return is_element_size(header.element_size) && is_dimension(header.dim0) && is_dimension(header.dim1) &&
         fills_whole_planes(header) && header.element_count <= max_bytes / header.element_size &&
         value_count <= MAX_LABELS && (value_count > 0 || header.element_count == 0);
}

/// The failure of an allocation of `size` bytes. Running out of memory ends the run, wherever it happens: only a size
/// beyond what this machine has is an error of the stream that asks for it.
std::unexpected<CodecError> refused_allocation(size_t size) {
  if (!exceeds_machine_memory(size)) throw std::bad_alloc();
  return codec_error(fmt::format("an allocation of {} bytes is beyond what this process can get", size));
}

}  // namespace

std::unexpected<CodecError> Variant::error(std::string_view message) const {
  return codec_error(fmt::format("{}: {}", name, message));
}

CodecResult<SymbolArray> SymbolArray::make(size_t count) {
  std::optional<ByteBuffer> bytes = ByteBuffer::try_zeroed(count * sizeof(Symbol));
  if (!bytes) return refused_allocation(count * sizeof(Symbol));
  return SymbolArray(std::move(*bytes));
}

CodecResult<LabelPrep> prepare_labels(Bytes bytes, size_t element_size, size_t dim0, size_t dim1, Variant variant) {
  if (!is_element_size(element_size)) return variant.error("elements must be 1, 2, 4 or 8 bytes");
  if (bytes.size() % element_size != 0) return variant.error("the data is not a whole number of elements");
  // An empty array can have any dimensions, even some that no header may hold.
  const auto fit = [](size_t dimension) { return std::clamp<size_t>(dimension, 1, MAX_DIMENSION); };
  LabelHeader header{element_size, fit(dim0), fit(dim1), bytes.size() / element_size};
  // Ten elements with dimensions 4 and 2 leave a remainder of 2 after whole planes of 8, and so
  // become one row of 10.
  if (!fills_whole_planes(header)) {
    header.dim0 = header.element_count;
    header.dim1 = 1;
  }
  SymbolArray labels = TRY(SymbolArray::make(header.element_count));
  const bool numbered = with_element_type(element_size, [&]<class Element>(Element) {
    return number_values<Element>(bytes, labels.symbols(), header.values);
  });
  if (!numbered) return variant.error("more than 65536 distinct values (not a label array)");
  sort_values(labels.symbols(), header.values);
  return LabelPrep{std::move(header), std::move(labels)};
}

ByteBuffer write_label_header(const LabelHeader& header, Variant variant) {
  ByteBuffer stream;
  stream.push_back(variant.version);
  for (const size_t number :
       {header.element_size, header.dim0, header.dim1, header.element_count, header.values.size()}) {
    write_label_varint(stream, number);
  }
  // Takes the low bytes of each value, which come first in little-endian memory.
  for (const uint64_t& value : header.values)
    std::memcpy(stream.extend(header.element_size), &value, header.element_size);
  return stream;
}

CodecResult<LabelHeader> read_label_header(ByteCursor& cursor, Variant variant, size_t limit) {
  if (!cursor.consume(variant.version)) return variant.error(fmt::format("not a version-{} stream", variant.version));
  LabelHeader header{};
  for (size_t* number : {&header.element_size, &header.dim0, &header.dim1, &header.element_count}) {
    *number = TRY(read_label_varint(cursor));
  }
  const uint64_t value_count = TRY(read_label_varint(cursor));
  if (!is_sound(header, value_count, limit)) return variant.error("a malformed header");
  // This is checked before the table is read, so that take() below has the bytes it is asked for.
  if (cursor.remaining() < value_count * header.element_size) return variant.error("the value table ends early");
  header.values.resize(value_count);
  // resize() set the values to 0, so the high bytes of narrow elements stay 0.
  for (uint64_t& value : header.values) copy_bytes(&value, *cursor.take(header.element_size));
  return header;
}

CodecResult<ByteBuffer> write_label_values(std::span<const Symbol> labels, const LabelHeader& header) {
  ByteBuffer bytes;
  const size_t size = header.element_count * header.element_size;
  if (!bytes.try_reserve(size)) return refused_allocation(size);
  uint8_t* const out = bytes.extend(size);
  with_element_type(header.element_size, [&]<class Element>(Element) {
    const std::span values = header.values;
    for (size_t i = 0, count = header.element_count; i < count; ++i) {
      // Without labels every element is the single value. If there are no elements either, the
      // loop does not run, so an empty value table is not read.
      store_le(out + i * sizeof(Element), static_cast<Element>(values[labels.empty() ? 0 : labels[i]]));
    }
  });
  return bytes;
}

}  // namespace zop::labelac
