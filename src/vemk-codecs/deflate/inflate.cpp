/*
 * Decodes a DEFLATE stream and appends the result to the caller's buffer. `run` takes one block
 * after another until the final one, or until a marker at or past the stop offset. In Huffman
 * blocks, `inflate_block` alternates between `inflate_fast`, which runs while input and room are
 * ample, and one fully checked symbol. What the fast loop cannot handle it leaves unread, so that
 * the careful loop decodes it again and reports any error.
 */
#include "vemk-codecs/deflate/inflate.h"

#include <tuple>

#include "platform/arithmetic.h"
#include "platform/byte_cursor.h"
#include "platform/match.h"
#include "vemk-codecs/deflate/inflate_table.h"

namespace zop {
namespace deflate {
namespace {

// Also serves the code of the code lengths, where symbols 0 to 18 come out as plain values.
// Symbols 286 and 287, which the fixed code contains, stay Reserved.
constexpr auto LITERAL_LENGTH_MEANINGS = [] {
  std::array<Meaning, FIXED_LITERAL_LENGTHS.size()> meanings{};
  meanings.fill(Meaning::Reserved);
  for (uint16_t byte = 0; byte < END_OF_BLOCK; ++byte) meanings[byte] = {Meaning::Plain, {byte, 0}};
  meanings[END_OF_BLOCK] = Meaning::End;
  for (size_t i = 0; i < LENGTH_RANGES.size(); ++i)
    meanings[FIRST_LENGTH_SYMBOL + i] = {Meaning::Range, LENGTH_RANGES[i]};
  return meanings;
}();

constexpr auto DISTANCE_MEANINGS = [] {
  std::array<Meaning, DISTANCE_SYMBOLS> meanings{};
  for (size_t i = 0; i < meanings.size(); ++i) meanings[i] = {Meaning::Range, DISTANCE_RANGES[i]};
  return meanings;
}();

/// The two codes of a block. Neither kind of block can give a code to a distance symbol above 29.
struct BlockCodes {
  InflateTable<11> literals;
  InflateTable<9> distances;

  bool build(Bytes literal_lengths, Bytes distance_lengths) {
    return literals.build(literal_lengths, LITERAL_LENGTH_MEANINGS) &&
           distances.build(distance_lengths, DISTANCE_MEANINGS);
  }
};

// Built on first use; the language runs a static local's initializer once even if several threads
// arrive together.
const BlockCodes& fixed_codes() {
  static const BlockCodes codes = [] {
    BlockCodes built;
    built.build(FIXED_LITERAL_LENGTHS, FIXED_DISTANCE_LENGTHS);
    return built;
  }();
  return codes;
}

std::unexpected<CodecError> ends_too_early() { return codec_error("the compressed data ends too early"); }

/// Takes bits least significant first. To let a code be looked up near the end, a few zero bytes follow the input.
class BitReader {
 public:
  BitReader(Bytes input, size_t offset) : input_(input), next_(offset) {}

  uint64_t peek() const { return bits_; }

  void drop(unsigned count) {
    bits_ >>= count;
    count_ -= count;
  }

  bool has_words(size_t count) const { return next_ + count * sizeof(uint64_t) <= input_.size(); }

  /// Brings the pending bits to 56 or more; there must be a word of input left.
  void refill() {
    // Bits above `count_` are zero or already the right input bits, so or-ing them in again
    // changes nothing. With 13 bits pending, (63 - 13) / 8 = 6 bytes are taken, and 13 | 56 = 61 =
    // 13 + 48 bits then count as pending.
    bits_ |= load_le<uint64_t>(input_.data() + next_) << count_;
    next_ += (63 - count_) / 8;
    count_ |= 56;
  }

  CodecResult<void> need(unsigned count) {
    if (count_ >= count) return {};
    // Past the end `next_` still advances while zeros come in, which lets `overran` tell that
    // padding was used.
    for (; count_ < 56; count_ += 8, ++next_) {
      if (next_ < input_.size()) bits_ |= uint64_t{input_[next_]} << count_;
    }
    // At most 7 whole bytes can be pending, so this far past the end some padding must have been
    // used.
    if (next_ > input_.size() + sizeof bits_) return ends_too_early();
    return {};
  }

  CodecResult<unsigned> read(unsigned count) {
    TRY(need(count));
    const auto value = static_cast<unsigned>(bits_ & ((uint64_t{1} << count) - 1));
    drop(count);
    return value;
  }

  void align() { drop(count_ % 8); }

  /// The offset of the first byte of which no bit was used.
  size_t offset() const { return next_ - count_ / 8; }
  bool overran() const { return offset() > input_.size(); }

  /// Takes whole bytes from the next byte boundary on.
  std::optional<Bytes> take(size_t count) {
    ByteCursor cursor(input_);
    if (!cursor.skip(offset())) return std::nullopt;
    // The pending bits may already hold some of these bytes, so the reader starts afresh behind
    // them with no bits pending.
    const std::optional<Bytes> bytes = cursor.take(count);
    *this = BitReader(input_, cursor.position());
    return bytes;
  }

 private:
  Bytes input_;
  size_t next_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
};

class Inflater {
 public:
  Inflater(Bytes input, ByteBuffer& output, const InflateOptions& options)
      : reader_(input, options.start),
        output_(output),
        stop_offset_(options.stop_offset),
        max_size_(options.limit == 0 ? SIZE_MAX : saturating_add(options.limit, MAX_MATCH)),
        take_room_(options.take_room),
        granted_size_(take_room_ ? output.size() : max_size_) {}

  CodecResult<InflateEnd> run() {
    while (true) {
      const bool final = TRY(reader_.read(1)) != 0;
      const auto type = static_cast<BlockType>(TRY(reader_.read(2)));
      const size_t size_before = output_.size();
      TRY(read_block(type));
      // The block may have ended on padding zeros, of which `need` lets a few bytes pass.
      if (reader_.overran()) return ends_too_early();
      const bool marker = !final && type == BlockType::Stored && output_.size() == size_before;
      if (final || (marker && reader_.offset() >= stop_offset_)) return InflateEnd{reader_.offset(), marker};
    }
  }

 private:
  /// The most that one turn of the fast loop can touch.
  static constexpr size_t FAST_ROOM = 2 + MAX_MATCH + WIDE_COPY_SLACK;

  CodecResult<void> read_block(BlockType type) {
    switch (type) {
      case BlockType::Stored: return read_stored_block();
      case BlockType::Fixed: return inflate_block(fixed_codes());
      case BlockType::Dynamic: TRY(read_dynamic_codes()); return inflate_block(dynamic_codes_);
    }
    return codec_error("an invalid block type");
  }

  CodecResult<void> check_room(size_t count) {
    if (output_.size() + count > granted_size_ && !widen(output_.size() + count)) return size_limit_error();
    return {};
  }

  /// Asks for room up to `size`, and a step beyond it so that the fast loop can go on.
  bool widen(size_t size) {
    // Without `take_room` the grant is `max_size_` from the start, so there is nothing to add.
    if (!take_room_ || size > max_size_) return false;
    const size_t wanted = std::min(std::max(size, saturating_add(granted_size_, INFLATE_ROOM_STEP)), max_size_);
    // The callback is asked just for the difference, and the grant moves only after it agrees, so
    // a refusal changes nothing here.
    if (!take_room_(wanted - granted_size_)) return false;
    granted_size_ = wanted;
    return true;
  }

  CodecResult<void> read_stored_block() {
    reader_.align();
    const unsigned length = TRY(reader_.read(16));
    if (TRY(reader_.read(16)) != (length ^ 0xFFFF)) return codec_error("a stored block's length check failed");
    TRY(check_room(length));
    const std::optional<Bytes> bytes = reader_.take(length);
    if (!bytes) return ends_too_early();
    output_.append(*bytes);
    return {};
  }

  /// Reads a code, but not its extra bits.
  CodecResult<Meaning> decode_symbol(const auto& table) {
    TRY(reader_.need(MAX_CODE_BITS));
    const Meaning meaning = table.decode(reader_.peek());
    if (!meaning.known()) return codec_error("an invalid Huffman code");
    reader_.drop(meaning.code_length());
    return meaning;
  }

  // `bit_count` covers the code and its extra bits. The code was dropped by `decode_symbol`, so
  // the difference is what remains to be read.
  CodecResult<size_t> read_value(Meaning meaning) {
    return meaning.base() + TRY(reader_.read(meaning.bit_count() - meaning.code_length()));
  }

  CodecResult<void> read_dynamic_codes() {
    const size_t literal_count = FIRST_LENGTH_SYMBOL + TRY(reader_.read(5));
    const size_t distance_count = 1 + TRY(reader_.read(5));
    const size_t code_length_count = MIN_CODE_LENGTH_SYMBOLS + TRY(reader_.read(4));
    // Five bits can express counts up to 288 and 32, which would overrun `storage`, so this test
    // comes before the span is made.
    if (literal_count > LITERAL_LENGTH_SYMBOLS || distance_count > DISTANCE_SYMBOLS) {
      return codec_error("too many Huffman codes");
    }
    std::array<uint8_t, LITERAL_LENGTH_SYMBOLS + DISTANCE_SYMBOLS> storage;
    const MutableBytes lengths(storage.data(), literal_count + distance_count);
    TRY(read_code_lengths(code_length_count, lengths));
    // Index 256 exists, as `literal_count` is at least 257. Without an end code the block could
    // never finish.
    if (lengths[END_OF_BLOCK] == 0) return codec_error("a block without an end code");
    if (!dynamic_codes_.build(lengths.first(literal_count), lengths.last(distance_count))) {
      return codec_error("invalid Huffman code lengths");
    }
    return {};
  }

  CodecResult<void> read_code_lengths(size_t code_length_count, MutableBytes lengths) {
    std::array<uint8_t, CODE_LENGTH_SYMBOLS> own_lengths{};
    for (const uint8_t symbol : Bytes(CODE_LENGTH_ORDER).first(code_length_count)) {
      own_lengths[symbol] = static_cast<uint8_t>(TRY(reader_.read(3)));
    }
    InflateTable<7> table;
    if (!table.build(own_lengths, LITERAL_LENGTH_MEANINGS)) return codec_error("an invalid code-length code");

    for (size_t filled = 0; filled < lengths.size();) {
      const unsigned symbol = TRY(decode_symbol(table)).base();
      if (symbol < REPEAT_PREVIOUS) {
        lengths[filled++] = static_cast<uint8_t>(symbol);
        continue;
      }
      if (symbol == REPEAT_PREVIOUS && filled == 0) return codec_error("a repeat with nothing before it");
      const size_t count = run_range(symbol).base + TRY(reader_.read(run_range(symbol).extra_bits));
      // Tested before the fill, as a run of up to 138 may be announced with fewer places left.
      if (count > lengths.size() - filled) return codec_error("code lengths run past their count");
      std::ranges::fill(lengths.subspan(filled, count), symbol == REPEAT_PREVIOUS ? lengths[filled - 1] : 0);
      filled += count;
    }
    return {};
  }

  /// Decodes with every check the symbols at which the fast loop stops.
  CodecResult<void> inflate_block(const BlockCodes& codes) {
    while (true) {
      // Tried again after each careful symbol; it returns without decoding when input or room is
      // short.
      inflate_fast(codes);
      const Meaning symbol = TRY(decode_symbol(codes.literals));
      if (symbol.is(Meaning::End)) return {};
      if (symbol.is(Meaning::Reserved)) return codec_error("an invalid length symbol");
      if (symbol.is(Meaning::Plain)) {
        TRY(check_room(1));
        output_.push_back(static_cast<uint8_t>(symbol.base()));
        continue;
      }
      const size_t length = TRY(read_value(symbol));
      const size_t distance = TRY(read_value(TRY(decode_symbol(codes.distances))));
      // Data that was in the output before this call counts too, so matches may reach back into
      // it.
      if (distance > output_.size()) return codec_error("a distance before the start of the data");
      TRY(check_room(length));
      copy_match(output_.extend(length), distance, length);
    }
  }

  /// Decodes literals and sound matches while input and room are plentiful, and stops before anything else.
  void inflate_fast(const BlockCodes& codes) {
    // Room refused here is asked for again, and then refused for good, by the careful loop.
    if (output_.size() + FAST_ROOM > granted_size_) std::ignore = widen(output_.size() + FAST_ROOM);
    // The fast loop writes through a raw pointer, so it must stay within what is allocated as well
    // as what is granted.
    const size_t capacity = std::min(output_.capacity(), granted_size_);
    if (output_.size() + FAST_ROOM > capacity) return;
    uint8_t* const start = output_.data();
    // The last place where a turn may start: two literals, a match of 258 and the slack of a wide
    // copy still fit after it.
    const uint8_t* const last = start + capacity - FAST_ROOM;
    uint8_t* out = output_.end();
    // A local copy, put back after the loop; nothing in between may use `reader_`.
    BitReader reader = reader_;
    const auto put_literal = [&](Meaning literal) {
      *out++ = static_cast<uint8_t>(literal.base());
      reader.drop(literal.bit_count());
      return codes.literals.look_up(reader.peek());
    };
    // Two words, because a turn refills up to twice and the first refill moves on by at most 7
    // bytes.
    while (out <= last && reader.has_words(2)) {
      reader.refill();
      Meaning symbol = codes.literals.decode(reader.peek());
      if (symbol.is(Meaning::Plain)) {
        symbol = put_literal(symbol);
        if (symbol.is(Meaning::Plain)) symbol = put_literal(symbol);
        if (symbol.is(Meaning::Plain)) {
          // A refill gives at least 56 bits and three literals can take 45, which may leave too
          // few for a fourth code, so the symbol looked up here is ignored.
          put_literal(symbol);
          continue;
        }
        // This came from `look_up`; the next turn uses `decode`, and leaves the loop if the code
        // is still unknown.
        if (!symbol.known()) continue;
        // The symbol's bits are still pending. With its extra bits and a distance it can take 15 +
        // 5 + 15 + 13 = 48 bits, more than two literals may have left.
        reader.refill();
      }
      if (!symbol.is(Meaning::Range)) break;
      const uint64_t distance_bits = reader.peek() >> symbol.bit_count();
      const Meaning distance_symbol = codes.distances.decode(distance_bits);
      const size_t length = symbol.value(reader.peek());
      const size_t distance = distance_symbol.value(distance_bits);
      // An unknown code gives a distance of 0, which wraps around.
      if (distance - 1 >= static_cast<size_t>(out - start)) break;
      // Dropped only once the distance has proved sound, so that after a break the careful loop
      // finds both codes still unread.
      reader.drop(symbol.bit_count() + distance_symbol.bit_count());
      copy_match_wide(out, distance, length);
      out += length;
    }
    reader_ = reader;
    output_.commit(static_cast<size_t>(out - output_.end()));
  }

  BitReader reader_;
  ByteBuffer& output_;
  const size_t stop_offset_;
  // Must stay declared before `granted_size_`, whose first value may be taken from it.
  const size_t max_size_;
  // Refers into the caller's options, which outlive the decoder because `inflate` builds and runs
  // it in one expression.
  const std::function<bool(size_t)>& take_room_;
  size_t granted_size_;  ///< what the output may grow to before more room is asked for
  BlockCodes dynamic_codes_;
};

}  // namespace
}  // namespace deflate

// On an error, whatever was decoded before it stays appended to `output`.
CodecResult<InflateEnd> inflate(Bytes input, ByteBuffer& output, const InflateOptions& options) {
  return deflate::Inflater(input, output, options).run();
}

}  // namespace zop
