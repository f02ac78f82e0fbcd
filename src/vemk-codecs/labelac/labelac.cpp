/*
 * Codes the labels of an array with an adaptive model and rANS, in one pass over the cells, or in
 * one over blocks and a second over the cells of mixed blocks. Encoding first gathers the
 * intervals of the symbols in coding order and runs rANS over all of them at the end. Decoding
 * repeats the same scans in the same order and reads each symbol before a later cell needs it as a
 * neighbour. A change to a scan therefore alters the stream and has to suit both directions.
 */
#include "vemk-codecs/labelac/labelac.h"

#include "vemk-codecs/labelac/labels.h"
#include "vemk-codecs/labelac/rans.h"

namespace zop {
namespace labelac {
namespace {

// The encoder uses one lane for each 2^lane_shift intervals, within the limits set in rans_encode:
// 20000 labels give 20000 >> 13 = 2 lanes here.
constexpr Variant PLAIN = {.version = 1, .name = "labelac", .lane_shift = 13};
constexpr Variant BLOCKED = {.version = 2, .name = "slabelac", .lane_shift = 11};

// Blocks are written with a side of 4 cells, but the decoder takes sides up to 2^6 = 64.
constexpr size_t WRITTEN_BLOCK_SHIFT = 2;
constexpr size_t MAX_BLOCK_SHIFT = 6;

constexpr auto EVERY_CELL = [](Cell) { return true; };

void encode_grid(LabelGrid grid, std::span<Symbol> symbols, uint32_t alphabet, const auto& wanted,
                 std::vector<Interval>& intervals) {
  scan_grid(grid, symbols, alphabet, wanted, [&](const Row& row, Symbol symbol) {
    intervals.push_back(row.symbol_interval(symbol));
    return true;
  });
}

CodecResult<void> decode_grid(LabelGrid grid, std::span<Symbol> symbols, uint32_t alphabet, const auto& wanted,
                              RansDecoder& decoder) {
  const auto decode_symbol = [&](const Row& row, Symbol& symbol) { return decoder.decode_symbol(row, symbol); };
  if (!scan_grid(grid, symbols, alphabet, wanted, decode_symbol)) return decoder.out_of_words();
  return {};
}

/// The symbols of slabelac's blocks: the label of all their cells, or else one more than the highest label.
struct Blocks {
  BlockGrid grid;
  std::span<Symbol> symbols;
  // This equals the count of labels, so that count must stay below 65536 for it to fit a Symbol.
  uint32_t mixed;

  // The predicate holds a pointer to this object, which must outlive it.
  auto mixed_cells() const {
    return [this](Cell cell) { return symbols[grid.block_of(cell)] == mixed; };
  }

  void summarise(std::span<const Symbol> labels) const {
    const size_t within_block = (size_t{1} << grid.shift) - 1;
    grid.cells.for_each_cell([&](Cell cell, size_t index) {
      Symbol& symbol = symbols[grid.block_of(cell)];
      const bool is_first = ((cell.x | cell.y | cell.z) & within_block) == 0;
      // Cells come in memory order, so a block's cell with the lowest coordinates comes first and
      // sets its symbol. A differing label then makes it mixed, which equals no label and so
      // stays: 5, 5, 7, 5 gives 5, 5, mixed, mixed.
      symbol = is_first || symbol == labels[index] ? labels[index] : static_cast<Symbol>(mixed);
    });
  }

  /// Gives every cell the symbol of its block, which for a mixed one is yet to be replaced.
  void spread(std::span<Symbol> labels) const {
    grid.cells.for_each_cell([&](Cell cell, size_t index) { labels[index] = symbols[grid.block_of(cell)]; });
  }
};

CodecResult<ByteBuffer> decode_plain(const LabelHeader& header, ByteCursor cursor) {
  RansDecoder decoder = TRY(RansDecoder::read_lanes(cursor, header.element_count, PLAIN.name));
  SymbolArray labels = TRY(SymbolArray::make(header.element_count));
  TRY(decode_grid(header.grid(), labels.symbols(), header.alphabet(), EVERY_CELL, decoder));
  return write_label_values(labels.symbols(), header);
}

CodecResult<ByteBuffer> decode_blocked(const LabelHeader& header, ByteCursor cursor) {
  // The mixed symbol would be 65536, which does not fit in 16 bits.
  if (header.alphabet() == MAX_LABELS) {
    return BLOCKED.error("a stream of 65536 distinct values (its block pass cannot be decoded)");
  }
  const uint64_t shift = TRY(read_label_varint(cursor));
  if (shift > MAX_BLOCK_SHIFT) return BLOCKED.error("a malformed block size");
  const BlockGrid grid(header.grid(), shift);
  // Both passes share one decoder, since their symbols form one rANS section. The lane limit
  // counts every cell, as the number of mixed ones is not known yet.
  RansDecoder decoder = TRY(RansDecoder::read_lanes(cursor, grid.cells.size() + grid.blocks.size(), BLOCKED.name));

  SymbolArray block_symbols = TRY(SymbolArray::make(grid.blocks.size()));
  const Blocks blocks{grid, block_symbols.symbols(), header.alphabet()};
  TRY(decode_grid(grid.blocks, blocks.symbols, blocks.mixed + 1, EVERY_CELL, decoder));
  SymbolArray labels = TRY(SymbolArray::make(header.element_count));
  // Cells of uniform blocks need their labels before the second pass, which reads them as
  // neighbours. The placeholders in mixed blocks are replaced on an earlier diagonal than the one
  // that reads them.
  blocks.spread(labels.symbols());
  TRY(decode_grid(grid.cells, labels.symbols(), header.alphabet(), blocks.mixed_cells(), decoder));
  return write_label_values(labels.symbols(), header);
}

CodecResult<ByteBuffer> decode(Bytes stream, Variant variant, size_t limit) {
  ByteCursor cursor(stream);
  const LabelHeader header = TRY(read_label_header(cursor, variant, limit));
  // This comes before grid() is used, whose planes would be 0 without elements.
  if (header.is_whole_stream()) return write_label_values({}, header);
  return variant.version == PLAIN.version ? decode_plain(header, cursor) : decode_blocked(header, cursor);
}

std::optional<uint64_t> decoded_size(Bytes stream, Variant variant) {
  ByteCursor cursor(stream);
  const CodecResult<LabelHeader> header = read_label_header(cursor, variant, 0);
  if (!header) return std::nullopt;
  // The header check keeps this product within 2^56 even without a limit, so it cannot overflow.
  return header->element_count * header->element_size;
}

CodecResult<ByteBuffer> encode(Bytes bytes, size_t element_size, size_t dim0, size_t dim1, Variant variant) {
  auto [header, labels] = TRY(prepare_labels(bytes, element_size, dim0, dim1, variant));
  ByteBuffer stream = write_label_header(header, variant);
  if (header.is_whole_stream()) return stream;

  std::vector<Interval> intervals;
  if (variant.version == PLAIN.version) {
    intervals.reserve(header.element_count);
    encode_grid(header.grid(), labels.symbols(), header.alphabet(), EVERY_CELL, intervals);
  } else if (header.alphabet() < MAX_LABELS) {
    write_label_varint(stream, WRITTEN_BLOCK_SHIFT);
    const BlockGrid grid(header.grid(), WRITTEN_BLOCK_SHIFT);
    SymbolArray block_symbols = TRY(SymbolArray::make(grid.blocks.size()));
    const Blocks blocks{grid, block_symbols.symbols(), header.alphabet()};
    blocks.summarise(labels.symbols());
    encode_grid(grid.blocks, blocks.symbols, blocks.mixed + 1, EVERY_CELL, intervals);
    // These intervals go behind those of the blocks, in the order in which the decoder asks for
    // them.
    encode_grid(header.grid(), labels.symbols(), header.alphabet(), blocks.mixed_cells(), intervals);
  } else {
    return variant.error("65536 distinct values do not fit its block pass (at most 65535; labelac takes 65536)");
  }
  rans_encode(intervals, variant.lane_shift, stream);
  return stream;
}

}  // namespace
}  // namespace labelac

CodecResult<ByteBuffer> labelac_encode(Bytes bytes, size_t element_size, size_t dim0, size_t dim1) {
  return labelac::encode(bytes, element_size, dim0, dim1, labelac::PLAIN);
}

CodecResult<ByteBuffer> slabelac_encode(Bytes bytes, size_t element_size, size_t dim0, size_t dim1) {
  return labelac::encode(bytes, element_size, dim0, dim1, labelac::BLOCKED);
}

CodecResult<ByteBuffer> labelac_decode(Bytes stream, size_t limit) {
  // The version byte picks the decoder here, while slabelac_decode takes version 2 alone.
  if (ByteCursor(stream).peek() == labelac::BLOCKED.version) return slabelac_decode(stream, limit);
  return labelac::decode(stream, labelac::PLAIN, limit);
}

CodecResult<ByteBuffer> slabelac_decode(Bytes stream, size_t limit) {
  return labelac::decode(stream, labelac::BLOCKED, limit);
}

std::optional<uint64_t> labelac_decoded_size(Bytes stream) {
  if (ByteCursor(stream).peek() == labelac::BLOCKED.version) return slabelac_decoded_size(stream);
  return labelac::decoded_size(stream, labelac::PLAIN);
}

std::optional<uint64_t> slabelac_decoded_size(Bytes stream) { return labelac::decoded_size(stream, labelac::BLOCKED); }

}  // namespace zop
