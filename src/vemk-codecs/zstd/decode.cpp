// Frames and their blocks. No window is kept: content is decoded in its final place, and a match may reach back to the
// start of its frame. Frames that declare their sizes each know their place in advance and are decoded in parallel.
#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

#include "platform/arithmetic.h"
#include "platform/pages.h"
#include "vemk-codecs/checksums.h"
#include "vemk-codecs/parallel.h"
#include "vemk-codecs/shuffle.h"
#include "vemk-codecs/zstd/block_decoder.h"
#include "vemk-codecs/zstd/zstd.h"
#include "vemk-mmap/anon_map.h"

namespace zop {
namespace zstd {
namespace {

/// Its low four bits may be anything.
constexpr uint32_t SKIPPABLE_MAGIC = 0x184D2A50;

struct FrameHeader {
  std::optional<uint64_t> content_size;
  bool has_checksum;
};

struct Block {
  BlockType type;
  bool is_last;
  size_t size;
  Bytes body;
};

/// Where content goes: a destination of a fixed size, or a buffer that grows up to a limit.
class Output {
 public:
  explicit Output(MutableBytes destination) : data_(destination.data()), limit_(destination.size()) {}
  Output(ByteBuffer& buffer, size_t limit) : buffer_(&buffer), limit_(limit) {}

  size_t size() const { return size_; }
  Bytes bytes() const { return {data_, size_}; }

  /// Room for `count` more bytes, or what a fixed destination has left.
  MutableBytes prepare(size_t count) {
    if (!buffer_) return {data_ + size_, std::min(count, limit_ - size_)};
    data_ = buffer_->prepare(count) - size_;
    return {data_ + size_, count};
  }

  CodecResult<void> commit(size_t count) {
    if (count > limit_ - size_) return size_limit_error();
    if (buffer_) buffer_->commit(count);
    size_ += count;
    return {};
  }

  CodecResult<MutableBytes> extend(size_t count) {
    const MutableBytes room = prepare(count);
    TRY(commit(count));
    return room;
  }

 private:
  ByteBuffer* buffer_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t limit_;
};

/// Of an input that nobody reads again, gives back the pages that the decode has gone past, about a MiB at a time, so
/// that it and the content do not both take their full size. Pages that the input shares with a neighbour are kept.
class SpentInput {
 public:
  SpentInput() = default;
  explicit SpentInput(Bytes input) : rest_(input), enabled_(true) {}

  /// Everything before `at` has been read.
  void read_up_to(const uint8_t* at) {
    if (!enabled_ || static_cast<size_t>(at - rest_.data()) < GIVEN_BACK_STEP) return;
    give_back_up_to(at);
  }
  void give_back_up_to(const uint8_t* at) {
    if (!enabled_) return;
    const size_t read = static_cast<size_t>(at - rest_.data());
    give_back_pages(rest_.first(read));
    rest_ = rest_.subspan(read);
  }

 private:
  static constexpr size_t GIVEN_BACK_STEP = MIB;
  Bytes rest_;
  bool enabled_ = false;
};

/// Passes over skippable frames and the magic number of the next true one; false at the end of the input.
CodecResult<bool> enter_frame(ByteCursor& input) {
  while (!input.at_end()) {
    const std::optional<uint32_t> magic = input.read_le<uint32_t>();
    if (!magic) return zstd_error("a truncated frame");
    if (*magic == FRAME_MAGIC) return true;
    if ((*magic & ~15U) != SKIPPABLE_MAGIC) return zstd_error("not a zstd frame");
    const std::optional<uint32_t> size = input.read_le<uint32_t>();
    if (!size || !input.skip(*size)) return zstd_error("a truncated skippable frame");
  }
  return false;
}

CodecResult<FrameHeader> read_frame_header(ByteCursor& input) {
  const std::optional<uint8_t> descriptor = input.read_le<uint8_t>();
  if (!descriptor) return zstd_error("a truncated frame header");
  if (*descriptor & RESERVED_FLAG) return zstd_error("a reserved frame header bit is set");
  const size_t window_width = *descriptor & SINGLE_SEGMENT_FLAG ? 0 : 1;
  const size_t dictionary_width = (1U << (*descriptor & 3)) / 2;
  const size_t size_width = *descriptor >> 6 == 0 ? 1 - window_width : 1U << (*descriptor >> 6);
  const std::optional<Bytes> fields = input.take(window_width + dictionary_width + size_width);
  if (!fields) return zstd_error("a truncated frame header");
  if (load_short_le(fields->subspan(window_width, dictionary_width)) != 0) {
    return zstd_error("frames that need a dictionary are not supported");
  }
  FrameHeader header{.has_checksum = (*descriptor & CHECKSUM_FLAG) != 0};
  const uint64_t size = load_short_le(fields->last(size_width)) + (size_width == 2 ? TWO_BYTE_SIZE_BASE : 0);
  if (size_width > 0 && size != UINT64_MAX) header.content_size = size;
  return header;
}

CodecResult<Block> read_block(ByteCursor& input) {
  const std::optional<Bytes> header_bytes = input.take(BLOCK_HEADER_SIZE);
  if (!header_bytes) return zstd_error("a truncated block header");
  const uint64_t header = load_short_le(*header_bytes);
  const auto type = static_cast<BlockType>(header >> 1 & 3);
  const size_t size = header >> 3;
  if (type == BlockType::Reserved) return zstd_error("a reserved block type");
  if (size > MAX_BLOCK_SIZE) return zstd_error("a block larger than 128 KiB");
  const std::optional<Bytes> body = input.take(type == BlockType::Rle ? 1 : size);
  if (!body) return zstd_error(type == BlockType::Rle ? "a truncated RLE block" : "a truncated block");
  return Block{.type = type, .is_last = (header & 1) != 0, .size = size, .body = *body};
}

CodecResult<void> decode_blocks(ByteCursor& input, Output& output, SpentInput& spent) {
  const size_t frame_start = output.size();
  BlockDecoder decoder;
  while (true) {
    spent.read_up_to(input.rest().data());
    const Block block = TRY(read_block(input));
    if (block.type == BlockType::Raw) {
      copy_bytes(TRY(output.extend(block.size)).data(), block.body);
    } else if (block.type == BlockType::Rle) {
      std::ranges::fill(TRY(output.extend(block.size)), block.body.front());
    } else {
      const size_t size = TRY(decoder.decode(block.body, output.prepare(MAX_BLOCK_SIZE), output.size() - frame_start));
      TRY(output.commit(size));
    }
    if (block.is_last) return {};
  }
}

CodecResult<void> decode_frame(ByteCursor& input, Output& output, SpentInput& spent) {
  const FrameHeader header = TRY(read_frame_header(input));
  const size_t frame_start = output.size();
  TRY(decode_blocks(input, output, spent));
  const Bytes content = output.bytes().subspan(frame_start);
  if (header.content_size && *header.content_size != content.size()) {
    return zstd_error("the frame's content size does not match");
  }
  if (!header.has_checksum) return {};
  const std::optional<uint32_t> checksum = input.read_le<uint32_t>();
  if (!checksum) return zstd_error("a truncated content checksum");
  if (*checksum != static_cast<uint32_t>(xxh64(content))) return zstd_error("the content checksum does not match");
  return {};
}

CodecResult<void> decode_frames_in_turn(Bytes frames, Output& output, SpentInput spent = {}) {
  ByteCursor input(frames);
  while (TRY(enter_frame(input))) TRY(decode_frame(input, output, spent));
  return {};
}

struct FrameSpan {
  Bytes bytes;    ///< from just after its magic number to its end
  size_t offset;  ///< of its content
  size_t size;
};

struct FrameIndex {
  std::vector<FrameSpan> frames;
  size_t content_size = 0;
};

/// Passes over a frame and gives the size that it declares, if it has enough blocks to hold that much.
std::optional<size_t> skip_frame(ByteCursor& input) {
  const CodecResult<FrameHeader> header = read_frame_header(input);
  if (!header || !header->content_size) return std::nullopt;
  size_t capacity = 0;
  for (bool more = true; more; capacity += MAX_BLOCK_SIZE) {
    const CodecResult<Block> block = read_block(input);
    if (!block) return std::nullopt;
    more = !block->is_last;
  }
  if (*header->content_size > capacity || !input.skip(header->has_checksum ? 4 : 0)) return std::nullopt;
  return header->content_size;
}

/// Nothing if there is any doubt about the input; decoding its frames in turn will then find the fault.
std::optional<FrameIndex> index_frames(Bytes frames) {
  ByteCursor input(frames);
  FrameIndex index;
  while (true) {
    const CodecResult<bool> entered = enter_frame(input);
    if (!entered) return std::nullopt;
    if (!*entered) return index;
    const Bytes bytes = input.rest();
    const std::optional<size_t> size = skip_frame(input);
    if (!size) return std::nullopt;
    index.frames.push_back(
        {.bytes = bytes.first(bytes.size() - input.remaining()), .offset = index.content_size, .size = *size});
    index.content_size += *size;
  }
}

bool decode_frames_parallel(const FrameIndex& index, MutableBytes destination, bool give_back_input = false) {
  if (index.content_size != destination.size()) return false;
  std::atomic<bool> sound = true;
  run_on_threads(index.frames.size(), ceil_div(destination.size(), MIB), [&](size_t i) {
    const FrameSpan& frame = index.frames[i];
    ByteCursor input(frame.bytes);
    Output output(destination.subspan(frame.offset, frame.size));
    SpentInput spent = give_back_input ? SpentInput(frame.bytes) : SpentInput();
    if (sound && !decode_frame(input, output, spent)) sound = false;
    spent.give_back_up_to(frame.bytes.data() + frame.bytes.size());
  });
  return sound;
}

bool decode_exactly(Bytes input, MutableBytes destination, bool give_back_input) {
  if (const std::optional<FrameIndex> index = index_frames(input)) {
    return decode_frames_parallel(*index, destination, give_back_input);
  }
  Output output(destination);
  return decode_frames_in_turn(input, output, give_back_input ? SpentInput(input) : SpentInput()) &&
         output.size() == destination.size();
}

/// Decodes byte planes into `planes` and gathers their elements in `destination`.
bool decode_shuffled(Bytes input, MutableBytes planes, MutableBytes destination, size_t element_size,
                     bool give_back_input) {
  const Bytes pieces[] = {planes};
  if (!decode_exactly(input, planes, give_back_input)) return false;
  join_pieces(pieces, destination, element_size);
  return true;
}

}  // namespace
}  // namespace zstd

CodecResult<ByteBuffer> zstd_decompress(Bytes input, size_t limit) {
  ByteBuffer content;
  const std::optional<zstd::FrameIndex> index = zstd::index_frames(input);
  if (index && index->content_size <= limit && content.try_reserve(index->content_size)) {
    content.commit(index->content_size);
    if (zstd::decode_frames_parallel(*index, content)) return content;
    content.clear();
  }
  zstd::Output output(content, limit);
  TRY(zstd::decode_frames_in_turn(input, output));
  return content;
}

bool zstd_decompress_into(Bytes input, MutableBytes destination, size_t element_size, bool give_back_input) {
  const size_t size = destination.size();
  if (element_size < 2 || size % element_size != 0) return zstd::decode_exactly(input, destination, give_back_input);
  // Large planes borrow the kept mapping, so that a series of payloads faults its pages in only once.
  if (const std::optional<AnonMap> planes = size >= LARGE_BUFFER_BYTES ? take_anon_map(size) : std::nullopt) {
    return zstd::decode_shuffled(input, planes->bytes(), destination, element_size, give_back_input);
  }
  ByteBuffer planes;
  return zstd::decode_shuffled(input, {planes.extend(size), size}, destination, element_size, give_back_input);
}

}  // namespace zop
