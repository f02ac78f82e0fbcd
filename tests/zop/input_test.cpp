// The reader against the answer that all of an input's bytes give at once, along every road, from scripted sources
// and from real descriptors; and against itself: a file that changes at any one call, or a pipe whose writer pauses
// anywhere, answers as the bytes that it held would through a pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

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
  for (const ReaderCase& input : reader_corpus()) {
    for (const Road road : input.roads) {
      expect_whole_answer(input, road, read_real(input, road, Descriptor::NonBlocking), "a non-blocking pipe");
    }
  }
}

// Each byte of a file is brought once, by a read or from its pages, but for the few pages that a value read from them
// touches before it is read again into memory; of a document with a table, only the first read, the table and the
// member's range are.
TEST(Reader, FileIsReadOnceAndALazyMemberTakesOnlyItsPages) {
  for (const ReaderCase& input : reader_corpus()) {
    if (input.bytes.size() < LARGE_VALUE_BYTES) continue;
    for (const Road road : input.roads) {
      const auto [answer, cost] = read_counted(input, road);
      expect_whole_answer(input, road, answer, "a counted file");
      const uint64_t brought = cost.read + cost.touched;
      const std::string what = fmt::format("{} {}: read {}, mapped {}, touched {} of {} bytes", input.name,
                                           road_name(road), cost.read, cost.mapped, cost.touched, input.bytes.size());
      if (road == Road::Lazy) {
        EXPECT_LT(brought, 1 * MIB) << what;
      } else {
        // A number or a word that runs to the end of the pages may go on in bytes that the file has gained since they
        // were mapped, so it is read again.
        const bool runs_to_end = !input.ends.empty() && input.ends.back() == input.bytes.size() &&
                                 !reader_corpus_detail::has_closing_byte_of(input.bytes.text());
        EXPECT_LE(brought, input.bytes.size() * (runs_to_end ? 2 : 1) + 512 * KIB) << what;
      }
    }
  }
}

// A value is given as soon as its last byte is in, not when the writer sends more: however the reads go, the writer
// here waits for that value before it sends the rest, and gives up after a while.
TEST(Reader, RealPipeGivesAValueBeforeItsWriterSendsMore) {
  signal(SIGPIPE, SIG_IGN);
  for (const auto& [first, rest, name, count] : {std::tuple{"[1] 12345", "678 {\"a\":2}", "values.json", 3},
                                                 {"{\"a\":[1,2]}\n", "\"x\"", "values.json", 2},
                                                 {"\x92\x01\xA1N", "\x4E", "values.msgpack", 2},
                                                 {"[U\x01]", "N{}", "values.bjd", 2}}) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::promise<void> given;
    std::atomic<bool> waited_in_vain = false;
    std::thread writer([&, first = std::string_view(first), rest = std::string_view(rest)] {
      static_cast<void>(write(ends[1], first.data(), first.size()));
      waited_in_vain = given.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
      static_cast<void>(write(ends[1], rest.data(), rest.size()));
      close(ends[1]);
    });
    ReaderCase input{.name = name, .bytes = ByteBuffer(as_bytes(std::string(first) + rest))};
    input.ready.assign(static_cast<size_t>(count), input.bytes.size());
    RunSettings settings;
    const std::vector<std::string> paths{input.name};
    InputFeed feed(paths, settings, [&](const std::string& path) {
      return InputBuffer::open(descriptor_source(std::nullopt, ends[0]), input_name(path));
    });
    std::vector<std::string> values;
    for (NextValue value = feed.next_value(); value && *value; value = feed.next_value()) {
      if (values.empty()) given.set_value();
      values.push_back(rendered(**value));
    }
    if (values.empty()) given.set_value();
    writer.join();
    close(ends[0]);
    EXPECT_FALSE(waited_in_vain) << name << ": the first value waited for the bytes after it";
    EXPECT_EQ(values, expected_answer(input, Road::Values).values) << name;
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

/// Pieces that end at every `step` bytes and, unless `evenly`, one byte before and after every value's end, each
/// `pause` after the one before.
std::vector<PipePiece> pieces_of(const ReaderCase& input, size_t step, std::chrono::microseconds pause = PIECE_PAUSE,
                                 bool evenly = false) {
  std::vector<size_t> ends;
  for (size_t end = step; end < input.bytes.size(); end += step) ends.push_back(end);
  for (const size_t ready : evenly ? std::vector<size_t>() : input.ready) {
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
    std::vector<std::pair<size_t, std::chrono::microseconds>> schedules = {
        {1, PIECE_PAUSE}, {7, PIECE_PAUSE}, {4096, PIECE_PAUSE}, {7, BUSY_WRITER_PAUSE}};
    // A writer that keeps sending, in pieces of every size up to the splitter's blocks, and about each power of two
    // after that up to 4 KiB, so that pieces end at every byte of a block and of a length.
    if (input.bytes.size() <= 128 * KIB) {
      for (size_t step = 2; step <= 64; ++step) schedules.emplace_back(step, BUSY_WRITER_PAUSE);
      for (size_t power = 128; power <= 4096; power *= 2) {
        for (const size_t step : {power - 1, power, power + 1}) schedules.emplace_back(step, BUSY_WRITER_PAUSE);
      }
    }
    for (const auto& [step, pause] : schedules) {
      if (input.bytes.size() / step > 3000 && pause != BUSY_WRITER_PAUSE) continue;
      // Pieces that end anywhere but at the values' ends bring many bytes to the splitter at once.
      const std::vector<PipePiece> pieces = pieces_of(input, step, pause, step > 7 && pause == BUSY_WRITER_PAUSE);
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

// Of a stream, the buffer holds about the value that it waits for, and lets go of those before.
TEST(Reader, PipeHoldsOnlyTheValueThatItWaitsFor) {
  for (const ReaderCase& input : reader_corpus()) {
    if (input.ready.size() < 2 || input.bytes.size() < LARGE_VALUE_BYTES) continue;
    size_t largest = 0;
    for (size_t i = 0; i < input.ready.size(); ++i)
      largest = std::max(largest, input.ready[i] - (i ? input.ready[i - 1] : 0));
    const std::vector<PipePiece> pieces = pieces_of(input, 64 * KIB, BUSY_WRITER_PAUSE);
    SourceCost cost;
    const Answer got = read_scripted(
        input, Road::Values,
        [&] { return std::make_unique<CountingSource>(std::make_unique<ScriptedPipe>(pieces), cost); }, true);
    expect_whole_answer(input, Road::Values, got, "a counted pipe");
    EXPECT_LE(cost.largest_read, 2 * largest + 256 * KIB)
        << input.name << ": a read was offered " << cost.largest_read << " bytes, for values of at most " << largest;
  }
}

}  // namespace
}  // namespace zop
