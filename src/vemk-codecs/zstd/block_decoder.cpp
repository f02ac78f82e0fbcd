/*
 * Decodes one compressed block in two stages: its literals are unpacked into a side buffer, then
 * sequences read from a backward bit stream interleave runs of them with matches copied from
 * earlier content. One cursor passes through the sections, so they must be read in the order in
 * which they lie. The Huffman table, the three sequence tables and the repeat offsets outlive a
 * call, which is why the compressed blocks of a frame must go through one decoder in order and a
 * new frame needs a fresh one.
 */
#include "vemk-codecs/zstd/block_decoder.h"

#include <algorithm>

#include "platform/match.h"
#include "vemk-codecs/zstd/bits.h"

namespace zop::zstd {
namespace {

/// The most bits that the three states of a sequence can read.
constexpr unsigned MAX_STATE_BITS = LITERAL_LENGTHS.max_accuracy + OFFSETS.max_accuracy + MATCH_LENGTHS.max_accuracy;

// The type and size format are still in the low bits of the result, so callers shift them out.
CodecResult<uint64_t> read_literals_header(ByteCursor& input, size_t size) {
  const std::optional<Bytes> header = input.take(size);
  if (!header) return zstd_error("a truncated literals header");
  return load_short_le(*header);
}

// Takes one to three bytes. Below 128 the first byte is the count; up to 254 it holds the high
// bits, so 0x81 0x05 gives (1 << 8) + 5 = 261; 255 announces a 16-bit number to add to a base.
CodecResult<size_t> read_sequence_count(ByteCursor& input) {
  const std::optional<uint8_t> first = input.read_le<uint8_t>();
  if (!first) return zstd_error("a missing sequences section");
  if (*first < 128) return *first;
  const std::optional<Bytes> rest = input.take(*first == 255 ? 2 : 1);
  if (!rest) return zstd_error("a truncated sequence count");
  return load_short_le(*rest) + (*first == 255 ? THREE_BYTE_COUNT_BASE : (*first - 128U) << 8);
}

// Joins each state's transition with the base and extra bits of its symbol, so that decoding needs
// a single lookup per field. Symbols index `field` unchecked and must be below its code count.
void fill_sequence_table(const FseTable& codes, const SequenceField& field, SequenceTable& table) {
  table.present = true;
  table.accuracy = codes.accuracy;
  std::ranges::transform(codes.states(), table.entries.begin(), [&](FseEntry entry) {
    return SequenceTable::Entry{field.bases[entry.symbol], entry.baseline, entry.bits, field.extra_bits[entry.symbol]};
  });
}

CodecResult<void> read_sequence_table(ByteCursor& input, const SequenceField& field, TableMode mode,
                                      SequenceTable& table) {
  switch (mode) {
    case TableMode::Predefined:
      fill_sequence_table(fse_build_table(field.predefined, field.predefined_accuracy), field, table);
      break;
    case TableMode::Rle: {
      const std::optional<uint8_t> code = input.read_le<uint8_t>();
      if (!code || *code >= field.code_count) return zstd_error("a bad RLE sequence symbol");
      fill_sequence_table(fse_single_symbol_table(*code), field, table);
      break;
    }
    case TableMode::Described:
      fill_sequence_table(TRY(fse_read_description(input, field.max_accuracy, field.code_count)), field, table);
      break;
    case TableMode::Repeat:
      // The table from the last block that set one stays in place, whether it was predefined, RLE
      // or described.
      if (!table.present) return zstd_error("a sequence table repeats one that does not exist");
      break;
  }
  return {};
}

}  // namespace

/// Puts a block's content together from its literals, which must have `WIDE_COPY_SLACK` after them, and its matches.
class BlockDecoder::Writer {
 public:
  // `history` puts `frame_` at the first byte that a match may reach. The end is capped at the
  // block limit even when the room is larger.
  Writer(Bytes literals, MutableBytes room, size_t history)
      : literals_(literals.data()),
        literals_end_(literals_ + literals.size()),
        frame_(room.data() - history),
        start_(room.data()),
        next_(start_),
        end_(start_ + std::min(room.size(), MAX_BLOCK_SIZE)) {}

  /// Carries a sequence out if it is sound.
  bool append(size_t literal_length, size_t offset, size_t match_length) {
    const size_t length = literal_length + match_length;
    // An offset of 0 wraps round to a huge number and fails the same test as one that is too far.
    // Literals of this sequence count as reachable: with 10 bytes before `next_` and 3 literals,
    // offset 13 passes and 14 does not.
    if (literal_length > literals_left() || offset - 1 >= next_ - frame_ + literal_length) [[unlikely]]
      return false;
    // Wide copies may write past `length`, hence the slack in the room. They may also read past
    // the literals, which is why those need slack of their own. Near the end of the room the exact
    // copies below take over.
    if (length + WIDE_COPY_SLACK <= room_left()) [[likely]] {
      copy_wide(next_, literals_, literal_length);
      copy_match_wide(next_ + literal_length, offset, match_length);
    } else {
      if (length > room_left()) return false;
      std::memcpy(next_, literals_, literal_length);
      copy_match(next_ + literal_length, offset, match_length);
    }
    literals_ += literal_length;
    next_ += length;
    return true;
  }

  /// Why `append` refused a sequence.
  std::string_view fault(size_t literal_length, size_t offset, size_t match_length) const {
    // `append` moves nothing when it refuses, so the same tests can be repeated here to find the
    // reason. The last case is what remains once the others are ruled out.
    if (offset == 0) return "a repeat offset of zero";
    if (literal_length > literals_left()) return "sequences use more literals than the block has";
    return literal_length + match_length > room_left() ? TOO_LARGE : "a match before the start of the frame";
  }

  /// Appends the literals that are left and gives the size of the content.
  CodecResult<size_t> finish() const {
    if (literals_left() > room_left()) return zstd_error(TOO_LARGE);
    copy_bytes(next_, {literals_, literals_end_});
    return next_ - start_ + literals_left();
  }

 private:
  static constexpr std::string_view TOO_LARGE = "a block that decodes to more than 128 KiB";

  size_t literals_left() const { return literals_end_ - literals_; }
  size_t room_left() const { return end_ - next_; }

  const uint8_t* literals_;
  const uint8_t* literals_end_;
  const uint8_t* frame_;
  uint8_t* start_;
  uint8_t* next_;
  uint8_t* end_;
};

CodecResult<size_t> BlockDecoder::decode(Bytes block, MutableBytes room, size_t history) {
  ByteCursor input(block);
  const Writer writer(TRY(read_literals(input)), room, history);
  const size_t count = TRY(read_sequence_count(input));
  // Without sequences the content is just the literals, and the kept tables and offsets stay as
  // they were.
  if (count == 0) {
    if (!input.at_end()) return zstd_error("bytes after a block without sequences");
    return writer.finish();
  }
  TRY(read_sequence_tables(input));
  return run_sequences(input.rest(), count, writer);
}

CodecResult<Bytes> BlockDecoder::read_literals(ByteCursor& input) {
  // Only a peek, because this byte is also the first of the header that the two readers below take
  // whole.
  const std::optional<uint8_t> first = input.peek();
  if (!first) return zstd_error("a missing literals section");
  const auto type = static_cast<LiteralsType>(*first & 3);
  const unsigned size_format = *first >> 2 & 3;
  if (type == LiteralsType::Raw || type == LiteralsType::Rle) return read_plain_literals(input, type, size_format);
  return read_coded_literals(input, type, size_format);
}

CodecResult<Bytes> BlockDecoder::read_plain_literals(ByteCursor& input, LiteralsType type, unsigned size_format) {
  // With an even format only its low bit counts and the other belongs to the size: 0x28 has format
  // 2 and means 0x28 >> 3 = 5 literals. Formats 1 and 3 take 2 and 3 bytes, with 12 and 20 bits of
  // size.
  const bool is_short = size_format % 2 == 0;
  const size_t size = TRY(read_literals_header(input, is_short ? 1 : 2 + size_format / 2)) >> (is_short ? 3 : 4);
  // Twenty bits can express more than a block may hold, so this comes before the buffer is sized.
  if (size > MAX_BLOCK_SIZE) return zstd_error("literals larger than a block");
  const MutableBytes literals = literal_buffer(size);
  if (type == LiteralsType::Rle) {
    const std::optional<uint8_t> byte = input.read_le<uint8_t>();
    if (!byte) return zstd_error("truncated RLE literals");
    std::ranges::fill(literals, *byte);
  } else {
    const std::optional<Bytes> bytes = input.take(size);
    if (!bytes) return zstd_error("truncated raw literals");
    copy_bytes(literals.data(), *bytes);
  }
  return literals;
}

CodecResult<Bytes> BlockDecoder::read_coded_literals(ByteCursor& input, LiteralsType type, unsigned size_format) {
  const uint64_t sizes = TRY(read_literals_header(input, coded_literals_header_size(size_format))) >> 4;
  const unsigned size_bits = coded_literals_size_bits(size_format);
  // The decoded size is in the low bits and the coded size above it. With 10 bits each, 51300 = 50
  // * 1024 + 100 means 100 literals from 50 bytes.
  const size_t size = sizes & ((1U << size_bits) - 1);
  const std::optional<Bytes> payload = input.take(sizes >> size_bits);
  if (size > MAX_BLOCK_SIZE || !payload) return zstd_error("literals larger than a block");

  ByteCursor coded(*payload);
  // The tree lies at the front of the payload, and reading it leaves `coded` at the streams. The
  // other type brings no tree and uses the one kept from an earlier block.
  if (type == LiteralsType::Compressed) {
    TRY(huffman_read_tree(coded, huffman_table_));
    has_huffman_table_ = true;
  }
  if (!has_huffman_table_) return zstd_error("literals reuse a Huffman tree that does not exist");
  const MutableBytes literals = literal_buffer(size);
  TRY(size_format == 0 ? huffman_decode_stream(huffman_table_, coded.rest(), literals)
                       : huffman_decode_four_streams(huffman_table_, coded.rest(), literals));
  return literals;
}

// The slack is reserved behind the literals but left out of the span, so decoders fill just `size`
// bytes. The next block reuses the buffer, so the span is good for the current block only.
MutableBytes BlockDecoder::literal_buffer(size_t size) { return {literals_.prepare(size + WIDE_COPY_SLACK), size}; }

CodecResult<void> BlockDecoder::read_sequence_tables(ByteCursor& input) {
  const std::optional<uint8_t> modes = input.read_le<uint8_t>();
  if (!modes) return zstd_error("missing sequence modes");
  if ((*modes & 3) != 0) return zstd_error("reserved sequence mode bits are set");
  // Two bits per field from the top down: 0x90 gives literal lengths mode 2, offsets mode 1 and
  // match lengths mode 0. What the tables need from the input follows in that same order, so the
  // three calls cannot be swapped.
  const auto mode_at = [&](unsigned shift) { return static_cast<TableMode>(*modes >> shift & 3); };
  TRY(read_sequence_table(input, LITERAL_LENGTHS, mode_at(6), literal_lengths_));
  TRY(read_sequence_table(input, OFFSETS, mode_at(4), offsets_));
  return read_sequence_table(input, MATCH_LENGTHS, mode_at(2), match_lengths_);
}

// Everything that changes is a local, which the stores to the output cannot alias.
CodecResult<size_t> BlockDecoder::run_sequences(Bytes stream, size_t count, Writer writer) {
  BackwardBitReader reader = TRY(BackwardBitReader::open(stream));
  RepeatOffsets repeats = repeats_;
  // The first states are read in the order literal length, offset, match length. Together they
  // need at most `MAX_STATE_BITS`, which the freshly opened reader can supply.
  const SequenceTable::Entry* literal_state = &literal_lengths_.entries[reader.read(literal_lengths_.accuracy)];
  const SequenceTable::Entry* offset_state = &offsets_.entries[reader.read(offsets_.accuracy)];
  const SequenceTable::Entry* match_state = &match_lengths_.entries[reader.read(match_lengths_.accuracy)];
  const auto read_value = [&](const auto* state) { return state->value_base + reader.read(state->extra_bits); };
  const auto read_state = [&](const auto* state) { return state->state_base + reader.read(state->state_bits); };

  while (count-- > 0) {
    reader.refill();
    // Values come out as offset, match length, literal length, and the next states in another
    // order; the stream fixes both. Values must be read first, since moving a state replaces the
    // entry that describes its value.
    const uint32_t offset_value = read_value(offset_state);
    const uint32_t match_length = read_value(match_state);
    const unsigned extra_bits = offset_state->extra_bits + match_state->extra_bits + literal_state->extra_bits;
    // One refill covers 56 bits. The states may need 26 (9 + 8 + 9), so a sequence with more than
    // 30 extra bits gets a second refill before its literal length is read.
    if (extra_bits + MAX_STATE_BITS > BackwardBitReader::REFILL_BITS) [[unlikely]]
      reader.refill();
    const uint32_t literal_length = read_value(literal_state);
    // `count` is already what remains after this sequence. The last one has no next states in the
    // stream, and reading them would spoil the final check.
    if (count > 0) {
      literal_state = &literal_lengths_.entries[read_state(literal_state)];
      match_state = &match_lengths_.entries[read_state(match_state)];
      offset_state = &offsets_.entries[read_state(offset_state)];
    }
    // A sequence without literals reads the repeat codes differently, so `resolve` has to know. It
    // also updates the history, so it must run once per sequence, in order.
    const uint32_t offset = repeats.resolve(offset_value, literal_length > 0);
    if (!writer.append(literal_length, offset, match_length)) [[unlikely]]
      return zstd_error(writer.fault(literal_length, offset, match_length));
  }
  repeats_ = repeats;
  // Reads past the start of the stream give zeros instead of failing, so a short stream is noticed
  // only here. Until then the bounds in `append` keep its sequences inside the frame and the room.
  if (!reader.consumed_exactly()) return zstd_error("a sequence stream with bits left over or missing");
  return writer.finish();
}

}  // namespace zop::zstd
