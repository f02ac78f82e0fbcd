// The way from elements to labels and back, and the header that records it.
#pragma once

#include "platform/byte_buffer.h"
#include "platform/byte_cursor.h"
#include "vemk-codecs/error.h"
#include "vemk-codecs/labelac/grid.h"

namespace zop::labelac {

inline constexpr size_t MAX_LABELS = 65536;

struct Variant {
  uint8_t version;
  std::string_view name;
  unsigned lane_shift;

  [[gnu::cold]] std::unexpected<CodecError> error(std::string_view message) const;
};

struct LabelHeader {
  size_t element_size;
  size_t dim0;
  size_t dim1;
  size_t element_count;
  std::vector<uint64_t> values;  ///< by label

  /// Whether the header says all there is to say.
  bool is_whole_stream() const { return element_count == 0 || values.size() == 1; }

  // Only when there are elements.
  LabelGrid grid() const { return {dim0, dim1, element_count / (dim0 * dim1)}; }
  uint32_t alphabet() const { return static_cast<uint32_t>(values.size()); }
};

/// Symbols that start at 0 and take no memory until they are touched.
class SymbolArray {
 public:
  static CodecResult<SymbolArray> make(size_t count);

  std::span<Symbol> symbols() { return {reinterpret_cast<Symbol*>(bytes_.data()), bytes_.size() / sizeof(Symbol)}; }

 private:
  explicit SymbolArray(ByteBuffer bytes) : bytes_(std::move(bytes)) {}

  ByteBuffer bytes_;
};

struct LabelPrep {
  LabelHeader header;
  SymbolArray labels;
};

CodecResult<LabelPrep> prepare_labels(Bytes bytes, size_t element_size, size_t dim0, size_t dim1, Variant variant);

ByteBuffer write_label_header(const LabelHeader& header, Variant variant);
CodecResult<LabelHeader> read_label_header(ByteCursor& cursor, Variant variant, size_t limit);

/// The elements that `labels` stand for. No labels are needed if the header is the whole stream.
CodecResult<ByteBuffer> write_label_values(std::span<const Symbol> labels, const LabelHeader& header);

}  // namespace zop::labelac
