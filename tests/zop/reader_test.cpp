// The reader against itself: a file that changes at any one call, or a pipe whose writer pauses anywhere, answers as
// the bytes that it held would through a pipe.
#include <gtest/gtest.h>

#include <functional>

#include "support/reader_corpus.h"

namespace zop {
namespace {

using Clock = InputSource::Clock;

/// Within this of a value's last byte, the value is given: the reader may wait that long for a writer that pauses.
constexpr auto WRITER_SLACK = std::chrono::milliseconds(5);
/// Long enough that a value held back for the next piece shows.
constexpr auto PIECE_PAUSE = std::chrono::milliseconds(20);

std::string describe(const Answer& answer) {
  std::string text;
  for (const std::string& value : answer.values) text += value.substr(0, 60) + "\n";
  return text + "error: " + answer.error;
}

bool starts_with(const std::vector<std::string>& values, const std::vector<std::string>& prefix) {
  return prefix.size() <= values.size() && std::equal(prefix.begin(), prefix.end(), values.begin());
}

Answer through_pipe(const ReaderCase& input, Road road, Bytes bytes) {
  return read_scripted(input, road, [&] { return std::make_unique<ScriptedPipe>(std::vector{PipePiece{{}, bytes}}); });
}

/// Of a file that changes: what it held when it was read, through a pipe; or what it held before; or the values of
/// that, as far as they go, and the message that it was cut.
void expect_change_answered(const ReaderCase& input, Road road, const FileChange& change, const Answer& whole) {
  ScriptedFile* file = nullptr;
  std::optional<ScriptedFile> changed;
  const Answer got = read_scripted(input, road, [&] {
    changed.emplace(input.bytes.bytes(), change);
    file = &*changed;
    return std::make_unique<ScriptedFileSource>(*file);
  });
  if (got == whole) return;
  ByteBuffer held(input.bytes.bytes().first(std::min(change.size, input.bytes.size())));
  if (change.kind == FileChange::Kind::Grow) {
    held = ByteBuffer(input.bytes.bytes());
    held.append(change.grown);
  }
  if (got == through_pipe(input, road, held.bytes())) return;
  const std::string cut = fmt::format("{} was cut to {} bytes while it was read", input.name, change.size);
  const bool is_cut = change.kind != FileChange::Kind::Grow && (got.error == cut || got.error == SKIPPED_INPUT);
  EXPECT_TRUE(is_cut && starts_with(whole.values, got.values))
      << input.name << " road " << static_cast<int>(road) << " change " << static_cast<int>(change.kind) << " at call "
      << change.call << ":\n"
      << describe(got) << "\nwhole:\n"
      << describe(whole);
}

TEST(Reader, FileThatChangesAtAnyCallAnswersAsItsBytes) {
  for (const ReaderCase& input : reader_corpus()) {
    for (const Road road : input.roads) {
      // What the file gives is what its bytes give through a pipe.
      uint64_t calls = 0;
      const Answer whole = read_scripted(input, road, [&, file = std::make_shared<std::optional<ScriptedFile>>()] {
        file->emplace(input.bytes.bytes(), FileChange{.kind = FileChange::Kind::Cut, .call = UINT64_MAX});
        return std::make_unique<ScriptedFileSource>(**file);
      });
      ASSERT_EQ(whole, through_pipe(input, road, input.bytes.bytes()))
          << input.name << " road " << static_cast<int>(road) << ":\n"
          << describe(whole);
      {
        ScriptedFile counted(input.bytes.bytes(), FileChange{.kind = FileChange::Kind::Cut, .call = UINT64_MAX});
        read_scripted(input, road, [&] { return std::make_unique<ScriptedFileSource>(counted); });
        calls = counted.calls();
      }
      const size_t cut = input.bytes.size() * 2 / 3 + 1;
      for (uint64_t call = 1; call <= calls + 1; ++call) {
        for (const FileChange::Kind kind : {FileChange::Kind::Cut, FileChange::Kind::Zero}) {
          expect_change_answered(input, road, {.kind = kind, .call = call, .size = cut}, whole);
        }
        if (input.may_grow) {
          expect_change_answered(
              input, road, {.kind = FileChange::Kind::Grow, .call = call, .size = 0, .grown = input.bytes.bytes()},
              whole);
        }
      }
    }
  }
}

/// Pieces that end at every `step` bytes, and one byte before and after every value's end.
std::vector<PipePiece> pieces_of(const ReaderCase& input, size_t step) {
  std::vector<size_t> ends;
  for (size_t end = step; end < input.bytes.size(); end += step) ends.push_back(end);
  for (const size_t ready : input.ready) {
    for (const size_t end : {ready - 1, ready, ready + 1}) {
      if (end > 0 && end < input.bytes.size()) ends.push_back(end);
    }
  }
  ends.push_back(input.bytes.size());
  std::ranges::sort(ends);
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::vector<PipePiece> pieces;
  for (size_t begin = 0; const size_t end : ends) {
    pieces.push_back({PIECE_PAUSE, input.bytes.bytes().subspan(begin, end - begin)});
    begin = end;
  }
  return pieces;
}

Answer from_file(const ReaderCase& input, Road road) {
  return read_scripted(input, road, [&, file = std::make_shared<std::optional<ScriptedFile>>()] {
    file->emplace(input.bytes.bytes());
    return std::make_unique<ScriptedFileSource>(**file);
  });
}

TEST(Reader, PipeThatPausesAnywhereGivesTheFilesAnswer) {
  for (const ReaderCase& input : reader_corpus()) {
    const std::vector<PipePiece> pieces = pieces_of(input, std::max<size_t>(7, input.bytes.size() / 1000));
    for (const Road road : input.roads) {
      const Answer got = read_scripted(input, road, [&] { return std::make_unique<ScriptedPipe>(pieces); });
      EXPECT_EQ(got, from_file(input, road)) << input.name << " road " << static_cast<int>(road) << ":\n"
                                             << describe(got);
    }
  }
}

TEST(Reader, PipeThatPausesAnywhereAnswersEachValueWhenItsLastByteIsIn) {
  for (const ReaderCase& input : reader_corpus()) {
    if (input.ready.empty()) continue;
    const Answer file = from_file(input, Road::Values);
    ASSERT_EQ(file.values.size(), input.ready.size()) << input.name;
    for (const size_t step : {size_t{1}, size_t{7}, size_t{4096}}) {
      if (input.bytes.size() / step > 3000) continue;
      const std::vector<PipePiece> pieces = pieces_of(input, step);
      const Answer got = read_scripted(input, Road::Values, [&] { return std::make_unique<ScriptedPipe>(pieces); });
      EXPECT_EQ(got, file) << input.name << " in pieces of " << step << ":\n" << describe(got);
      // When the piece that holds each value's last byte arrived.
      Clock::duration arrival{};
      size_t received = 0;
      for (size_t i = 0, piece = 0; i < std::min(got.times.size(), input.ready.size()); ++i) {
        while (received < input.ready[i]) {
          arrival += pieces[piece].pause;
          received += pieces[piece++].bytes.size();
        }
        EXPECT_LE(got.times[i], Clock::time_point(arrival + WRITER_SLACK))
            << input.name << " in pieces of " << step << ": value " << i << " " << got.values[i].substr(0, 40);
      }
    }
  }
}

}  // namespace
}  // namespace zop
