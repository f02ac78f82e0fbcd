// Inputs in every format, each read along the roads that the program takes, from a scripted file or pipe: what tests of
// the reader compare.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "support/scripted_input.h"
#include "support/value_text.h"
#include "vemk/api/write.h"
#include "vemk/jdata/jdata.h"
#include "vemk/json/reader.h"
#include "vemk/value/release.h"
#include "zop/data_file.h"
#include "zop/feed.h"

namespace zop {

/// The ways in which the program reads its inputs.
enum class Road {
  Values,     ///< one value after the other
  Slurp,      ///< -s
  Stream,     ///< --stream
  Lines,      ///< -R
  Text,       ///< -R -s
  RawFile,    ///< --rawfile
  SlurpFile,  ///< --slurpfile
  Lazy,       ///< one member of a JSON-Mmap document
};

struct ReaderCase {
  std::string name;  ///< whose extension tells the format
  ByteBuffer bytes;
  std::vector<Road> roads;
  /// For each value, the end of the bytes that it needs to be complete: a number needs the byte after it.
  std::vector<size_t> ready;
  bool may_grow = true;  ///< small enough to be read again after a copy of it is appended
};

/// What a read gave: each value, when it was given by the pipe's clock, and the message that ended it.
struct Answer {
  std::vector<std::string> values;
  std::vector<InputSource::Clock::time_point> times;
  std::string error;

  bool operator==(const Answer& other) const { return values == other.values && error == other.error; }
};

/// The error of an input that could not even be opened, which the feed reports and skips.
inline constexpr std::string_view SKIPPED_INPUT = "(skipped)";

/// A large value is told by its size and a hash of its bytes.
inline std::string rendered(const Value& value) {
  const Result<ByteBuffer> bytes = write_value(value, {.format = DataFormat::Bjdata});
  if (!bytes) return "unwritable: " + bytes.error().text();
  if (bytes->size() <= 200) return spelled(*bytes);
  return fmt::format("{} bytes, hash {:x}", bytes->size(), keyed_hash(bytes->text()));
}

/// Reads `input` along `road`, from the sources that `make_source` makes.
inline Answer read_scripted(const ReaderCase& input, Road road,
                            const std::function<std::unique_ptr<InputSource>()>& make_source) {
  Answer answer;
  auto clock = std::make_shared<InputSource::Clock::time_point>();
  const auto open = [&](const std::string& path) {
    std::unique_ptr<InputSource> source = make_source();
    if (auto* pipe = dynamic_cast<ScriptedPipe*>(source.get())) pipe->share_clock(clock);
    return InputBuffer::open(std::move(source), input_name(path));
  };
  const auto give = [&](const Fallible<Value>& value) {
    if (!value) {
      answer.error = value.error();
      return false;
    }
    answer.values.push_back(rendered(*value));
    answer.times.push_back(*clock);
    return true;
  };
  if (road == Road::RawFile || road == Road::SlurpFile) {
    Fallible<InputBuffer> opened = open(input.name);
    Fallible<ByteBuffer> bytes = opened ? read_whole_input(*std::move(opened)) : std::unexpected(opened.error());
    if (!bytes) {
      answer.error = bytes.error();
    } else if (road == Road::RawFile) {
      give(string_from_str(bytes->text()));
    } else {
      give(parse_values_from_bytes(input.name, *std::move(bytes), true));
    }
    return answer;
  }
  {
    RunSettings settings;
    settings.raw_input = road == Road::Lines || road == Road::Text;
    settings.stream = road == Road::Stream;
    const std::vector<std::string> paths{input.name};
    InputFeed feed(paths, settings, open);
    if (road == Road::Slurp || road == Road::Text) {
      give(feed.slurp());
    } else {
      const std::vector<PathStep> member{std::string("b")};
      const LazyPath lazy_path = road == Road::Lazy ? LazyPath(member) : LazyPath();
      while (true) {
        NextValue value = feed.next_value(lazy_path);
        if (value && !*value) break;
        if (!give(value ? Fallible<Value>(**std::move(value)) : std::unexpected(value.error()))) break;
      }
    }
    // The slurp of no input at all is still given.
    if (feed.has_skipped_a_file()) {
      answer.error = SKIPPED_INPUT;
      if (road == Road::Slurp || road == Road::Text) answer.values.clear();
    }
  }
  // The reader leaves the last container that died, the feed's own included, to be freed when the next input is read.
  defer_next_large_release();
  return answer;
}

inline Answer through_pipe(const ReaderCase& input, Road road, Bytes bytes) {
  return read_scripted(input, road, [&] { return std::make_unique<ScriptedPipe>(std::vector{PipePiece{{}, bytes}}); });
}

/// Reads the bytes of `input` as a regular file, which `change` changes; `calls` counts the calls to it.
inline Answer from_file(const ReaderCase& input, Road road, std::optional<FileChange> change = std::nullopt,
                        uint64_t* calls = nullptr) {
  std::optional<ScriptedFile> file;
  const Answer answer = read_scripted(input, road, [&] {
    file.emplace(input.bytes.bytes(), change);
    return std::make_unique<ScriptedFileSource>(*file);
  });
  if (calls) *calls = file ? file->calls() : 0;
  return answer;
}

/// Whether `got`, of the file that `change` changed, is an answer that its bytes allow: that of the file before, or
/// that of what it held after through a pipe, or, of a cut, the values before as far as they go and the message that
/// names it. `whole` is the answer of the file before.
inline bool allows_answer(const ReaderCase& input, Road road, const FileChange& change, const Answer& whole,
                          const Answer& got) {
  if (got == whole) return true;
  const Bytes bytes = input.bytes.bytes();
  ByteBuffer held(bytes.first(std::min(change.size, bytes.size())));
  if (change.kind == FileChange::Kind::Grow) {
    held = ByteBuffer(bytes);
    held.append(change.grown);
  }
  if (got == through_pipe(input, road, held.bytes())) return true;
  if (change.kind == FileChange::Kind::Grow) return false;
  const std::string cut = fmt::format("{} was cut to {} bytes while it was read", input.name, held.size());
  return (got.error == cut || got.error == SKIPPED_INPUT) && got.values.size() <= whole.values.size() &&
         std::equal(got.values.begin(), got.values.end(), whole.values.begin());
}

namespace reader_corpus_detail {

inline Value parsed(std::string_view json) {
  Result<Value> value = json_read_all(as_bytes(json), FAITHFUL_JSON);
  return value ? *std::move(value) : Value();
}

/// The annotation of an int32 typed array of `count` elements.
inline std::string typed_array(size_t count) {
  std::string text = R"({"_ArrayType_":"int32","_ArraySize_":[)" + std::to_string(count) + R"(],"_ArrayData_":[)";
  for (size_t i = 0; i < count; ++i) text += std::to_string(i * 7 % 1000) + (i + 1 < count ? "," : "]}");
  return text;
}

/// The value of a JSON text, its annotated arrays decoded.
inline Value decoded(std::string_view json) {
  Result<Value> value = jdata_decode_tree(parsed(json));
  return value ? *std::move(value) : Value();
}

/// The values written one after the other, with `padding` between them.
inline ReaderCase written(std::string name, DataFormat format, const std::vector<Value>& values,
                          std::string_view padding = "") {
  ReaderCase input{.name = std::move(name)};
  for (const Value& value : values) {
    input.bytes.append(as_bytes(padding));
    const Result<ByteBuffer> bytes = write_value(value, {.format = format});
    if (bytes) input.bytes.append(*bytes);
    input.ready.push_back(input.bytes.size());
  }
  return input;
}

/// JSON texts with blanks of every kind between them.
inline ReaderCase json_lines() {
  constexpr std::string_view TEXTS[] = {R"({"a":1})", R"([2,"x",{"y":null}])", R"("s\"q")", "12",    "true",
                                        "-0.5e3",     R"({"b":{"c":[]}})",     "[]",        R"("")", "null"};
  constexpr std::string_view BLANKS[] = {"\n", " ", "\r\n", "  \n\t"};
  ReaderCase input{.name = "lines.json"};
  std::string text;
  for (size_t i = 0; i < 40; ++i) {
    const std::string_view value = TEXTS[i % std::size(TEXTS)];
    text += value;
    const bool closes = value[0] == '{' || value[0] == '[' || value[0] == '"';
    input.ready.push_back(text.size() + (closes ? 0 : 1));
    text += BLANKS[i % std::size(BLANKS)];
  }
  text += "7";
  input.ready.push_back(text.size());
  input.bytes = ByteBuffer(as_bytes(text));
  input.roads = {Road::Values, Road::Slurp, Road::Stream, Road::Lines, Road::Text, Road::RawFile, Road::SlurpFile};
  return input;
}

}  // namespace reader_corpus_detail

/// Small inputs of every format, and large ones that are read from the pages of a file.
inline const std::vector<ReaderCase>& reader_corpus() {
  using namespace reader_corpus_detail;
  static const std::vector<ReaderCase> corpus = [] {
    std::vector<ReaderCase> cases;
    cases.push_back(json_lines());

    std::vector<Value> records;
    for (int i = 0; i < 40; ++i) {
      records.push_back(parsed(fmt::format(R"({{"k":{},"s":"v{}","l":[{},1.5,null]}})", i, i, -i)));
    }
    records.push_back(parsed(R"({"t":true})"));
    records.push_back(decoded("[" + typed_array(10) + "]"));
    cases.push_back(written("records.bjd", DataFormat::Bjdata, records, "NN"));
    cases.back().roads = {Road::Values, Road::Slurp, Road::Stream, Road::SlurpFile};
    cases.push_back(written("records.ubj", DataFormat::Ubjson, std::vector(records.begin(), records.end() - 1)));
    cases.back().roads = {Road::Values, Road::Slurp};

    std::vector<Value> maps;
    for (int i = 0; i < 3000; ++i) maps.push_back(parsed(fmt::format(R"({{"n":{}}})", i)));
    cases.push_back(written("maps.msgpack", DataFormat::Msgpack, maps));
    cases.back().roads = {Road::Values, Road::Slurp, Road::SlurpFile};

    // Blanks and a byte-order mark before values whose format is guessed, and the bytes of a compression tool where
    // JSON is named, whose message must not depend on how they arrive.
    ReaderCase blanks{.name = "blanks",
                      .bytes = ByteBuffer(
                          as_bytes(std::string("\xEF\xBB\xBF") + std::string(3000, '\n') + "  \t\r\n{\"a\":[1]} 2\n"))};
    blanks.ready = {blanks.bytes.size() - 3, blanks.bytes.size()};
    blanks.roads = {Road::Values, Road::Slurp, Road::Lines};
    cases.push_back(std::move(blanks));
    constexpr uint8_t GZIP_OF_A_RECORD[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                            0xab, 0x56, 0x4a, 0x54, 0xb2, 0x32, 0xac, 0xe5, 0x02, 0x00,
                                            0x46, 0xa3, 0xe8, 0x74, 0x08, 0x00, 0x00, 0x00};
    cases.push_back({.name = "packed.json", .bytes = ByteBuffer(Bytes(GZIP_OF_A_RECORD)), .roads = {Road::Values}});

    ReaderCase yaml{.name = "doc.yaml",
                    .bytes = ByteBuffer(as_bytes(std::string_view("a: 1\nb: [x, 'y']\nc:\n  d: true\n")))};
    yaml.ready = {yaml.bytes.size()};
    yaml.roads = {Road::Values, Road::Text};
    cases.push_back(std::move(yaml));

    // A first value of over a MiB, which is read from the pages, and a small one after it.
    std::string strings = "[";
    for (int i = 0; i < 1500; ++i) strings += fmt::format("\"{:x>1000}\",", i);
    strings.back() = ']';
    ReaderCase document = written("strings.json", DataFormat::Json, {parsed(strings), parsed(R"({"after":1})")}, "\n");
    document.roads = {Road::Values, Road::Slurp, Road::Text, Road::RawFile};
    document.may_grow = false;
    cases.push_back(std::move(document));

    // Records that each hold a typed array of a MiB: once their size is known, the next is read ahead.
    std::vector<Value> frames;
    const std::string data = typed_array(262144);
    for (int i = 0; i < 6; ++i) frames.push_back(decoded(fmt::format(R"({{"frame":{},"data":{}}})", i, data)));
    cases.push_back(written("frames.bjd", DataFormat::Bjdata, frames));
    cases.back().roads = {Road::Values, Road::Slurp, Road::Text};
    cases.back().may_grow = false;

    // A document with a table of where its members lie, of which only one may be read.
    ReaderCase table{.name = "table.json"};
    const Value members = parsed(fmt::format(R"({{"big":"{:y>4400000}","b":{{"c":[1,2]}}}})", ""));
    const Result<ByteBuffer> bytes = write_value(members, {.mmap_table = true, .format = DataFormat::Json});
    if (bytes) table.bytes = ByteBuffer(bytes->bytes());
    table.roads = {Road::Values, Road::Lazy};
    table.may_grow = false;
    cases.push_back(std::move(table));
    return cases;
  }();
  return corpus;
}

}  // namespace zop
