/*
 * Appends the sequences of a block: their count, a byte of table modes, the table descriptions and
 * one bit stream. Each length or offset is split into a code, written through an FSE state, and
 * extra bits that hold its distance from the code's base. A first pass counts the codes so that
 * each field can get its table; a second writes the stream. The stream is read from its end, so
 * everything in it is written in reverse.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "vemk-codecs/zstd/block_encoder.h"
#include "vemk-codecs/zstd/fse_encoder.h"

namespace zop::zstd {
namespace {

constexpr size_t MIN_SEQUENCES_FOR_RLE = 3;
constexpr size_t MIN_SEQUENCES_FOR_OWN_TABLE = 17;

/// Three states of up to 26 bits, and up to 56 extra bits.
constexpr size_t MAX_SEQUENCE_SIZE = 11;

/// Finds the code of a length: from a table for short ones; beyond those there is one code for each power of two.
class LengthCoder {
 public:
  constexpr explicit LengthCoder(const SequenceField& field) : least_length_(field.bases[0]) {
    uint8_t code = 0;
    for (uint32_t i = 0; i < short_codes_.size(); ++i) {
      // One step at a time is enough because no two codes share a base. For literal lengths, 16
      // and 17 both get code 16, as the next code starts at 18.
      if (least_length_ + i == field.bases[code + 1]) ++code;
      short_codes_[i] = code;
    }
  }

  uint8_t code_of(uint32_t length) const {
    const uint32_t rank = length - least_length_;
    if (rank < short_codes_.size()) [[likely]]
      return short_codes_[rank];
    // A literal length of 300 has 300 / 128 = 2, which is two bits wide, so it gets the code two
    // past that of 127.
    return short_codes_.back() + std::bit_width(rank / short_codes_.size());
  }

 private:
  uint32_t least_length_;
  std::array<uint8_t, 128> short_codes_{};
};

constexpr LengthCoder LITERAL_LENGTH_CODER(LITERAL_LENGTHS);
constexpr LengthCoder MATCH_LENGTH_CODER(MATCH_LENGTHS);

struct Codes {
  // The offset code is the place of the highest set bit: 10 gives 3. Setting the lowest bit
  // matters only for 0, which gets code 0 instead of wrapping round.
  explicit Codes(const Sequence& sequence)
      : literal_length(LITERAL_LENGTH_CODER.code_of(sequence.literal_length)),
        offset(std::bit_width(sequence.offset_value | 1) - 1),
        match_length(MATCH_LENGTH_CODER.code_of(sequence.match_length)) {}

  uint8_t literal_length;
  uint8_t offset;
  uint8_t match_length;
};

using CodeCounts = std::array<uint32_t, MAX_FIELD_CODES>;

struct ChosenTable {
  TableMode mode;
  FseEncodeTable table;
};

void write_sequence_count(ByteBuffer& out, size_t count) {
  if (count < 128) return out.push_back(count);
  // Big-endian, so that the byte with the flag in its top bit comes first: 1000 is stored as 83
  // E8.
  if (count < THREE_BYTE_COUNT_BASE) return out.append_be<uint16_t>(0x8000 + count);
  out.push_back(255);
  out.append_le<uint16_t>(count - THREE_BYTE_COUNT_BASE);
}

double cost_in_bits(const CodeCounts& counts, Probabilities probabilities, unsigned accuracy) {
  double bits = 0;
  for (size_t code = 0; code < counts.size(); ++code) {
    if (counts[code] == 0) continue;
    if (code >= probabilities.size()) return std::numeric_limits<double>::infinity();
    // A code with 16 of 64 states costs 6 - 4 = 2 bits. A probability of -1 stands for a single
    // state, hence the absolute value; one of 0 makes the cost infinite.
    bits += counts[code] * (accuracy - std::log2(std::abs(probabilities[code])));
  }
  return bits;
}

/// Picks the cheapest table for one field of `total` sequences, and appends its description.
ChosenTable choose_sequence_table(ByteBuffer& out, const SequenceField& field, const CodeCounts& counts, size_t total) {
  const auto distinct = static_cast<size_t>(std::ranges::count_if(counts, [](uint32_t count) { return count > 0; }));
  if (total >= MIN_SEQUENCES_FOR_RLE && distinct == 1) {
    const auto code = static_cast<uint8_t>(std::ranges::max_element(counts) - counts.begin());
    out.push_back(code);
    return {TableMode::Rle, FseEncodeTable(fse_single_symbol_table(code))};
  }
  if (total >= MIN_SEQUENCES_FOR_OWN_TABLE) {
    // Even the least accuracy that this can give has a state for each code that occurs.
    const unsigned accuracy = std::clamp<unsigned>(std::bit_width(total), MIN_FSE_ACCURACY, field.max_accuracy);
    const std::vector<int16_t> probabilities = normalize_counts(counts, accuracy);
    const size_t start = out.size();
    write_fse_description(out, probabilities, accuracy);
    const double cost = static_cast<double>(8 * (out.size() - start)) + cost_in_bits(counts, probabilities, accuracy);
    // Extra bits are left out of both costs, as they are the same with either table. A code that
    // the predefined table lacks makes its cost infinite, which rules that table out here.
    if (cost < cost_in_bits(counts, field.predefined, field.predefined_accuracy)) {
      return {TableMode::Described, FseEncodeTable(fse_build_table(probabilities, accuracy))};
    }
    out.resize(start);
  }
  return {TableMode::Predefined, FseEncodeTable(fse_build_table(field.predefined, field.predefined_accuracy))};
}

inline void write_extra_bits(BitWriter& writer, const Sequence& sequence, Codes codes) {
  const auto add = [&](const SequenceField& field, uint32_t value, uint8_t code) {
    writer.add(value - field.bases[code], field.extra_bits[code]);
  };
  // The reader takes the offset first, then the match length, then the literal length.
  add(LITERAL_LENGTHS, sequence.literal_length, codes.literal_length);
  add(MATCH_LENGTHS, sequence.match_length, codes.match_length);
  add(OFFSETS, sequence.offset_value, codes.offset);
  writer.flush();
}

void write_sequence_stream(ByteBuffer& out, std::span<const Sequence> sequences, const FseEncodeTable& literal_lengths,
                           const FseEncodeTable& offsets, const FseEncodeTable& match_lengths) {
  BitWriter writer(out.prepare(sequences.size() * MAX_SEQUENCE_SIZE + BitWriter::SLACK));
  const Codes last(sequences.back());
  // The last sequence is written first: its codes only pick the starting states and cost no bits.
  uint32_t literal_state = literal_lengths.first_state(last.literal_length);
  uint32_t offset_state = offsets.first_state(last.offset);
  uint32_t match_state = match_lengths.first_state(last.match_length);
  write_extra_bits(writer, sequences.back(), last);
  for (size_t i = sequences.size() - 1; i-- > 0;) {
    const Sequence sequence = sequences[i];
    const Codes codes(sequence);
    // The reader updates the literal length state first and the offset state last, so they are
    // written the other way round.
    offset_state = offsets.encode(writer, offset_state, codes.offset);
    match_state = match_lengths.encode(writer, match_state, codes.match_length);
    literal_state = literal_lengths.encode(writer, literal_state, codes.literal_length);
    writer.flush();
    write_extra_bits(writer, sequence, codes);
  }
  // The reader loads its first states in the order literal length, offset, match length, which is
  // not the order of its updates.
  match_lengths.finish(writer, match_state);
  offsets.finish(writer, offset_state);
  literal_lengths.finish(writer, literal_state);
  out.commit(finish_stream(writer) - out.end());
}

}  // namespace

void write_sequences_section(ByteBuffer& out, std::span<const Sequence> sequences) {
  const size_t total = sequences.size();
  write_sequence_count(out, total);
  if (total == 0) return;

  CodeCounts literal_counts{};
  CodeCounts offset_counts{};
  CodeCounts match_counts{};
  for (const Sequence& sequence : sequences) {
    const Codes codes(sequence);
    ++literal_counts[codes.literal_length];
    ++offset_counts[codes.offset];
    ++match_counts[codes.match_length];
  }

  const size_t modes = out.size();
  out.extend(1);
  // The descriptions must be appended in this order, which the reader expects.
  const auto [literal_mode, literal_lengths] = choose_sequence_table(out, LITERAL_LENGTHS, literal_counts, total);
  const auto [offset_mode, offsets] = choose_sequence_table(out, OFFSETS, offset_counts, total);
  const auto [match_mode, match_lengths] = choose_sequence_table(out, MATCH_LENGTHS, match_counts, total);
  out[modes] = std::to_underlying(literal_mode) << 6 | std::to_underlying(offset_mode) << 4 |
               std::to_underlying(match_mode) << 2;
  write_sequence_stream(out, sequences, literal_lengths, offsets, match_lengths);
}

}  // namespace zop::zstd
