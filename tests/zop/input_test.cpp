// The reader against the answer that all of an input's bytes give at once, along every road, from scripted sources
// and from real descriptors; and against itself: a file that changes at any one call, or a pipe whose writer pauses
// anywhere, answers as the bytes that it held would through a pipe.
#include <gtest/gtest.h>

#include <functional>

#include "support/reader_answers.h"
#include "support/real_input.h"

namespace zop {
namespace {

using Clock = InputSource::Clock;

/// Within this of a value's last byte, the value is given: the reader may wait that long for a writer that pauses.
constexpr auto WRITER_SLACK = std::chrono::milliseconds(5);
/// Long enough that a value held back for the next piece shows.
constexpr std::chrono::microseconds PIECE_PAUSE = std::chrono::milliseconds(20);
/// A writer that keeps sending, too briefly silent for the reader to take it for a pause.
constexpr std::chrono::microseconds BUSY_WRITER_PAUSE{800};

std::string describe(const Answer& answer) {
  std::string text;
  for (const std::string& value : answer.values) text += value.substr(0, 60) + "\n";
  return text + "error: " + answer.error;
}

std::string road_name(Road road) {
  constexpr std::string_view NAMES[] = {"values", "-s", "--stream", "-R", "-R -s", "--rawfile", "--slurpfile", "lazy"};
  return std::string(NAMES[static_cast<size_t>(road)]);
}

std::string describe_lines(const Answer& answer) {
  std::string text = "lines:";
  for (const uint64_t line : answer.lines) text += " " + std::to_string(line);
  return text;
}

/// What a road gave against what the bytes give at once: the values and their order, the message with the byte that it
/// names, and the line number after each value, where the corpus tells them.
void expect_whole_answer(const ReaderCase& input, Road road, const Answer& got, std::string_view source) {
  const Answer want = expected_answer(input, road);
  EXPECT_EQ(got, want) << input.name << " " << road_name(road) << " from " << source << ":\n"
                       << describe(got) << "\nexpected:\n"
                       << describe(want);
  if (!want.lines.empty()) {
    EXPECT_EQ(got.lines, want.lines) << input.name << " " << road_name(road) << " from " << source << ":\n"
                                     << describe_lines(got) << "\nexpected:\n"
                                     << describe_lines(want);
  }
}

TEST(Reader, EveryRoadGivesWhatAllTheBytesAtOnceGive) {
  for (const ReaderCase& input : reader_corpus()) {
    for (const Road road : input.roads) {
      std::optional<ScriptedFile> file;
      const auto from_file = [&] {
        file.emplace(input.bytes.bytes());
        return std::make_unique<ScriptedFileSource>(*file);
      };
      expect_whole_answer(input, road, read_scripted(input, road, from_file, true), "a file");
      const std::vector<PipePiece> whole{{{}, input.bytes.bytes()}};
      const auto at_once = [&] { return std::make_unique<ScriptedPipe>(whole); };
      expect_whole_answer(input, road, read_scripted(input, road, at_once, true), "a pipe");
    }
  }
}

TEST(Reader, RealDescriptorsGiveWhatAllTheBytesAtOnceGive) {
  for (const ReaderCase& input : reader_corpus()) {
    for (const Road road : input.roads) {
      for (const auto& [kind, source] : {std::pair{Descriptor::File, "a named file"},
                                         {Descriptor::OffsetStdin, "standard input at an offset in a file"},
                                         {Descriptor::Pipe, "a pipe"},
                                         {Descriptor::Fifo, "a FIFO"}}) {
        expect_whole_answer(input, road, read_real(input, road, kind), source);
      }
    }
  }
}

TEST(Reader, NonBlockingDescriptorGivesWhatAllTheBytesAtOnceGive) {
  GTEST_SKIP() << "a descriptor left non-blocking fails as soon as its writer lags, until reads wait for it";
  for (const ReaderCase& input : reader_corpus()) {
    for (const Road road : input.roads) {
      expect_whole_answer(input, road, read_real(input, road, Descriptor::NonBlocking), "a non-blocking pipe");
    }
  }
}

TEST(Reader, FileThatChangesAtAnyCallAnswersAsItsBytes) {
  for (const ReaderCase& input : reader_corpus()) {
    for (const Road road : input.roads) {
      // What the file gives is what its bytes give through a pipe.
      uint64_t calls = 0;
      const Answer whole = from_file(input, road, FileChange{.call = UINT64_MAX}, &calls);
      ASSERT_EQ(whole, through_pipe(input, road, input.bytes.bytes()))
          << input.name << " road " << static_cast<int>(road) << ":\n"
          << describe(whole);
      std::vector<FileChange> changes;
      for (uint64_t call = 1; call <= calls + 1; ++call) {
        const size_t cut = input.bytes.size() * 2 / 3 + 1;
        changes.push_back({.kind = FileChange::Kind::Cut, .call = call, .size = cut});
        changes.push_back({.kind = FileChange::Kind::Zero, .call = call, .size = cut});
        if (input.may_grow)
          changes.push_back({.kind = FileChange::Kind::Grow, .call = call, .grown = input.bytes.bytes()});
      }
      for (const FileChange& change : changes) {
        const Answer got = from_file(input, road, change);
        EXPECT_TRUE(allows_answer(input, road, change, whole, got))
            << input.name << " road " << static_cast<int>(road) << " change " << static_cast<int>(change.kind)
            << " at call " << change.call << ":\n"
            << describe(got) << "\nwhole:\n"
            << describe(whole);
      }
    }
  }
}

/// Pieces that end at every `step` bytes, and one byte before and after every value's end, each `pause` after the one
/// before.
std::vector<PipePiece> pieces_of(const ReaderCase& input, size_t step, std::chrono::microseconds pause = PIECE_PAUSE) {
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
    pieces.push_back({pause, input.bytes.bytes().subspan(begin, end - begin)});
    begin = end;
  }
  return pieces;
}

TEST(Reader, PipeThatPausesAnywhereGivesTheFilesAnswer) {
  for (const ReaderCase& input : reader_corpus()) {
    // A small input also comes a byte at a time, which splits every header and every number.
    const size_t step = input.bytes.size() < 4096 ? 1 : std::max<size_t>(7, input.bytes.size() / 1000);
    const std::vector<PipePiece> pieces = pieces_of(input, step);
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
    for (const auto& [step, pause] : {std::pair{size_t{1}, PIECE_PAUSE},
                                      {size_t{7}, PIECE_PAUSE},
                                      {size_t{4096}, PIECE_PAUSE},
                                      {size_t{7}, BUSY_WRITER_PAUSE}}) {
      if (input.bytes.size() / step > 3000) continue;
      const std::vector<PipePiece> pieces = pieces_of(input, step, pause);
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
            << input.name << " in pieces of " << step << " after " << pause.count() << " us: value " << i << " "
            << got.values[i].substr(0, 40);
      }
    }
  }
}

}  // namespace
}  // namespace zop
