// An input read along one of the program's roads, from a file that changes at one call or from a pipe whose writer
// pauses: the first bytes choose the road, the change or the pauses, and the input, which is either one of the
// corpus's or the rest of the bytes. Every answer must be one that the bytes allow.

#include "fuzz_format.h"
#include "support/reader_corpus.h"

namespace zop {
namespace {

constexpr Road ROADS[] = {Road::Values, Road::Slurp,   Road::Stream,    Road::Lines,
                          Road::Text,   Road::RawFile, Road::SlurpFile, Road::Lazy};
constexpr std::string_view NAMES[] = {"in.json", "in.bjd", "in.ubj", "in.msgpack", "in.yaml", "in"};
constexpr size_t HEADER_BYTES = 5;

/// Pieces of `bytes` whose sizes and pauses the fuzzer's bytes choose, over and over.
std::vector<PipePiece> paced(Bytes bytes, Bytes plan) {
  std::vector<PipePiece> pieces;
  for (size_t i = 0; !bytes.empty(); ++i) {
    const uint8_t step = plan.empty() ? 0 : plan[i % plan.size()];
    const size_t size = std::min<size_t>(bytes.size(), (step & 0x1F) + 1);
    pieces.push_back({std::chrono::microseconds((step >> 5) * 700), bytes.first(size)});
    bytes = bytes.subspan(size);
  }
  return pieces;
}

void check(Bytes data) {
  if (data.size() < HEADER_BYTES) return;
  Road road = ROADS[data[0] % std::size(ROADS)];
  const uint8_t choice = data[1];
  const Bytes rest = data.subspan(HEADER_BYTES);
  ReaderCase own;
  const ReaderCase* input = &own;
  // Most cases bring their own bytes; the corpus's large ones are costly.
  if (choice >= 0xF8) {
    const std::vector<ReaderCase>& corpus = reader_corpus();
    input = &corpus[choice % corpus.size()];
    // Only along the roads that it is meant for: a large input streamed event by event takes minutes.
    road = input->roads[data[0] % input->roads.size()];
  } else {
    own.name = NAMES[choice % std::size(NAMES)];
    own.bytes = ByteBuffer(rest);
  }
  const Answer whole = from_file(*input, road);
  if (data[2] & 0x80) {
    if (read_scripted(*input, road,
                      [&] { return std::make_unique<ScriptedPipe>(paced(input->bytes.bytes(), rest)); }) != whole) {
      fuzz_fail();
    }
    return;
  }
  if (whole != through_pipe(*input, road, input->bytes.bytes())) fuzz_fail();
  const FileChange change{.kind = static_cast<FileChange::Kind>(data[2] % 3),
                          .call = data[3] % 64 + 1u,
                          .size = input->bytes.size() * data[4] / 256,
                          .grown = input->bytes.bytes()};
  if (!allows_answer(*input, road, change, whole, from_file(*input, road, change))) fuzz_fail();
}

}  // namespace
}  // namespace zop

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zop::check({data, size});
  return 0;
}
