// Inputs in every format, each read along the roads that the program takes, from a scripted file or pipe: what tests of
// the reader compare.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <iomanip>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "support/scripted_input.h"
#include "support/value_text.h"
#include "vemk-codecs/registry.h"
#include "vemk/api/read.h"
#include "vemk/api/write.h"
#include "vemk/bjdata/reader.h"
#include "vemk/jdata/jdata.h"
#include "vemk/json/reader.h"
#include "vemk/msgpack/reader.h"
#include "vemk/value/release.h"
#include "vemk/yaml/reader.h"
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
  /// Of text, where each value's last byte ends, which tells the line that it ends on.
  std::vector<size_t> ends;
  /// Where the value that no reader takes begins: the bytes before it hold the values of `ready`.
  std::optional<size_t> bad_from;
  /// What the program says of bytes that are not data at all, where the format's reader has nothing to say.
  std::string refusal;
};

/// What a read gave: each value, when it was given by the pipe's clock, and the message that ended it.
struct Answer {
  std::vector<std::string> values;
  std::vector<InputSource::Clock::time_point> times;
  std::string error;
  /// The input's line number after each value, if it was asked for.
  std::vector<uint64_t> lines;

  bool operator==(const Answer& other) const { return values == other.values && error == other.error; }
};

/// What a failed expectation shows of an answer; the values themselves are shown beside it.
inline void PrintTo(const Answer& answer, std::ostream* out) {
  *out << answer.values.size() << " values, error " << std::quoted(answer.error);
}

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
                            const std::function<std::unique_ptr<InputSource>()>& make_source, bool with_lines = false) {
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
        // Asking may read on to the next line feed, which moves when the next value is given.
        if (with_lines) answer.lines.push_back(feed.line_number());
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

using namespace std::string_literals;

/// Unlike a number or a word, such a text ends with its last byte.
inline bool has_closing_byte_of(std::string_view text) {
  return text.front() == '{' || text.front() == '[' || text.front() == '"';
}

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

/// Values given as their bytes, one after the other: each ends where its bytes do.
inline ReaderCase encoded(std::string name, const std::vector<std::string>& values, std::string_view padding = "") {
  ReaderCase input{.name = std::move(name)};
  for (const std::string& value : values) {
    input.bytes.append(as_bytes(padding));
    input.bytes.append(as_bytes(value));
    input.ready.push_back(input.bytes.size());
  }
  return input;
}

/// `value` in `width` bytes, the most significant first unless `little`.
inline std::string fixed(uint64_t value, size_t width, bool little) {
  std::string bytes(width, '\0');
  for (size_t i = 0; i < width; ++i) bytes[little ? i : width - 1 - i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

/// Every form that MessagePack gives a number, a string, bytes, an extension and a container, each length in each
/// width, empty containers of every width, and values whose bytes are the markers or no-ops of other formats.
inline ReaderCase msgpack_forms() {
  const auto be = [](uint64_t value, size_t width) { return fixed(value, width, false); };
  std::vector<std::string> values = {
      "\x00"s,
      "N",
      "Z",
      "[",
      "{",
      "\x7F",
      "\xE0",
      "\xFF",
      "\xC0",
      "\xC2",
      "\xC3",
      "\xCC\xFF",
      "\xCD" + be(65535, 2),
      "\xCE" + be(4294967295, 4),
      "\xCF" + be(UINT64_MAX, 8),
      "\xD0\x80",
      "\xD1" + be(0x8000, 2),
      "\xD2" + be(0x80000000, 4),
      "\xD3" + be(uint64_t{1} << 63, 8),
      "\xCA" + be(0x3FC00000, 4),
      "\xCB" + be(0xC004000000000000, 8),
      "\xA1N",
      "\xD9\x03"
      "abc",
      "\xDA" + be(2, 2) + "NN",
      "\xDB" + be(1, 4) + "[",
      "\xC4\x02\x01N",
      "\xC5" + be(1, 2) + "Z",
      "\xC6" + be(3, 4) + "\x1F\x8B\x08",
      "\xD4\x01N",
      "\xD5\x02"
      "ab",
      "\xD6\x03"
      "abcd",
      "\xD7\x04" + std::string(8, 'N'),
      "\xD8\x05" + std::string(16, 'x'),
      "\xC7\x02\x06"
      "ab",
      "\xC8" + be(1, 2) +
          "\x07"
          "c",
      "\xC9" + be(0, 4) + "\x08",
      "\x90",
      "\xDC" + be(0, 2),
      "\xDD" + be(0, 4),
      "\x80",
      "\xDE" + be(0, 2),
      "\xDF" + be(0, 4),
      "\x92\x4E\x90",
      "\xDC" + be(2, 2) + "\x01\xA1N",
      "\xDD" + be(1, 4) + "\xC0",
      "\x81\xA1N\x4E",
      "\xDE" + be(1, 2) + "\xA1k\x80",
      "\xDF" + be(2, 4) +
          "\xA1"
          "a\x01\xA1"
          "b\xDC" +
          be(0, 2),
  };
  // Keys of each width of string.
  values.push_back("\x81\xD9\x01k\x01");
  values.push_back("\x81\xDA" + be(1, 2) + "k\x02");
  values.push_back("\x81\xDB" + be(1, 4) + "k\x03");
  // A long string and a long array, whose lengths run past what a small read brings.
  values.push_back("\xDA" + be(300, 2) + std::string(300, 'N'));
  std::string long_array = "\xDC" + be(400, 2);
  for (int i = 0; i < 400; ++i) long_array += static_cast<char>(i % 128);
  values.push_back(long_array);
  ReaderCase input = encoded("forms.msgpack", values);
  input.roads = {Road::Values, Road::Slurp, Road::Stream, Road::Lines, Road::RawFile, Road::SlurpFile};
  return input;
}

/// The same for BJData, little-endian, or UBJSON, big-endian, which has fewer markers; with no-ops between values.
inline ReaderCase bjdata_forms(bool ubjson) {
  const auto n = [&](uint64_t value, size_t width) { return fixed(value, width, !ubjson); };
  // Each integer marker with its width; UBJSON has only the signed ones and U.
  std::vector<std::pair<char, size_t>> integers = {{'i', 1}, {'U', 1}, {'I', 2}, {'l', 4}, {'L', 8}};
  if (!ubjson) integers.insert(integers.end(), {{'u', 2}, {'m', 4}, {'M', 8}});
  std::vector<std::string> values = {
      "Z",  "T",  "F",   "iN",   "UN", "i\xFF", "CN", "C[", "d" + n(0x3FC00000, 4), "D" + n(0x4004000000000000, 8),
      "[]", "{}", "[N]", "[ZNT]"};
  if (!ubjson) values.push_back("h" + n(0x3C00, 2));
  for (const auto& [marker, width] : integers) {
    values.push_back(marker + n(78, width));
    // A string, an empty array and object, and counted ones, with a length of each width.
    values.push_back("S" + std::string(1, marker) + n(2, width) + "NZ");
    values.push_back("[#" + std::string(1, marker) + n(0, width));
    values.push_back("{#" + std::string(1, marker) + n(0, width));
    values.push_back("[#" + std::string(1, marker) + n(2, width) + "iNSU\x01N");
    values.push_back("{#" + std::string(1, marker) + n(1, width) + "U\x01NiN");
    values.push_back("[$i#" + std::string(1, marker) + n(3, width) + "N[{");
    values.push_back("{$U#" + std::string(1, marker) + n(2, width) +
                     "U\x01"
                     "aNU\x01"
                     "b{");
    values.push_back("{$i#" + std::string(1, marker) + n(0, width));
  }
  values.push_back(
      "HU\x14"
      "12345678901234567890");
  values.push_back("{U\x01N[U\x01N{}]}");
  std::string long_string = "SI" + n(600, 2) + std::string(600, 'N');
  values.push_back(long_string);
  if (!ubjson) values.push_back("[$l#[$U#U\x02\x02\x03" + std::string(24, '\x01'));
  ReaderCase input = encoded(ubjson ? "forms.ubj" : "forms.bjd", values, "NN");
  input.roads = {Road::Values, Road::Slurp, Road::Stream, Road::Lines, Road::RawFile, Road::SlurpFile};
  return input;
}

/// Numbers and words of every shape, which a piece that ends anywhere in them cuts short, then a value that no reader
/// takes on the third line.
inline ReaderCase json_words() {
  constexpr std::string_view TEXTS[] = {
      "nan",
      "-Infinity",
      "Infinity",
      "NaN",
      "1e400",
      "123456789012345678901234567890",
      "-0",
      "0.1e-5",
      "true",
      "false",
      "null",
      "-12.5E+3",
      "9007199254740993",
      R"("\u00e9\\\"N")",
      R"(["N",{"Z":[]},-1])",
      "18446744073709551616",
  };
  ReaderCase input{.name = "words.json"};
  std::string text;
  for (size_t i = 0; i < std::size(TEXTS); ++i) {
    text += TEXTS[i];
    input.ends.push_back(text.size());
    input.ready.push_back(text.size() + (has_closing_byte_of(TEXTS[i]) ? 0 : 1));
    text += i % 5 == 4 ? "\n" : " ";
  }
  input.bad_from = text.size();
  text += "[1, tru] 2\n3";
  input.bytes = ByteBuffer(as_bytes(text));
  input.roads = {Road::Values, Road::Slurp, Road::Stream, Road::Lines, Road::SlurpFile};
  return input;
}

/// What the program says of the bytes that a compression tool wrote.
inline std::string compressed_refusal(std::string_view tool) {
  const std::string_view command = tool == "gzip"    ? "zcat"
                                   : tool == "zstd"  ? "zstdcat"
                                   : tool == "xz"    ? "xzcat"
                                   : tool == "lzip"  ? "lzip -dc"
                                   : tool == "LZ4"   ? "lz4cat"
                                   : tool == "bzip2" ? "bzcat"
                                                     : "";
  if (command.empty()) return fmt::format("{}-compressed data: decompress it first", tool);
  return fmt::format("{}-compressed data: decompress it first (such as {} FILE | zop ...)", tool, command);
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
    input.ends.push_back(text.size());
    input.ready.push_back(text.size() + (has_closing_byte_of(value) ? 0 : 1));
    text += BLANKS[i % std::size(BLANKS)];
  }
  text += "7";
  input.ends.push_back(text.size());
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
    cases.back().roads = {Road::Values, Road::Slurp, Road::Stream, Road::Lines, Road::RawFile, Road::SlurpFile};

    cases.push_back(msgpack_forms());
    cases.push_back(bjdata_forms(false));
    cases.push_back(bjdata_forms(true));
    cases.push_back(json_words());
    // Values that no reader takes, after good ones: a marker that no format has, and a length beyond the end.
    cases.push_back(encoded("bad.msgpack", {"\x01", "\x92\xA1N\x4E", "\xC1\x01"}));
    cases.back().ready.pop_back();
    cases.back().bad_from = cases.back().ready.back();
    cases.back().roads = {Road::Values, Road::Slurp, Road::Stream, Road::SlurpFile};
    cases.push_back(encoded("bad.bjd", {"i\x01", "[U\x02]", "[#U\x02i\x01", "S"}, "N"));
    cases.back().ready.resize(2);
    cases.back().bad_from = cases.back().ready.back();
    cases.back().roads = {Road::Values, Road::Slurp, Road::Stream, Road::SlurpFile};
    cases.push_back(encoded("bad.ubj", {"i\x01",
                                        "SU\x05"
                                        "abc"}));
    cases.back().ready.pop_back();
    cases.back().bad_from = cases.back().ready.back();
    cases.back().roads = {Road::Values, Road::Slurp, Road::SlurpFile};

    std::vector<Value> maps;
    for (int i = 0; i < 3000; ++i) maps.push_back(parsed(fmt::format(R"({{"n":{}}})", i)));
    cases.push_back(written("maps.msgpack", DataFormat::Msgpack, maps));
    cases.back().roads = {Road::Values, Road::Slurp, Road::Stream, Road::Lines, Road::RawFile, Road::SlurpFile};

    // Blanks and a byte-order mark before values whose format is guessed, and the bytes of a compression tool where
    // JSON is named, whose message must not depend on how they arrive.
    ReaderCase blanks{.name = "blanks",
                      .bytes = ByteBuffer(
                          as_bytes(std::string("\xEF\xBB\xBF") + std::string(3000, '\n') + "  \t\r\n{\"a\":[1]} 2\n"))};
    blanks.ready = {blanks.bytes.size() - 3, blanks.bytes.size()};
    blanks.ends = {blanks.bytes.size() - 3, blanks.bytes.size() - 1};
    blanks.roads = {Road::Values, Road::Slurp, Road::Lines};
    cases.push_back(std::move(blanks));
    ReaderCase marked{.name = "marked.json",
                      .bytes = ByteBuffer(as_bytes(std::string_view("\xEF\xBB\xBF[1,\n2] \"N\"\n")))};
    marked.ends = {9, 13};
    marked.ready = {9, 13};
    marked.roads = {Road::Values, Road::Slurp, Road::Lines, Road::RawFile};
    cases.push_back(std::move(marked));
    constexpr uint8_t GZIP_OF_A_RECORD[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                            0xab, 0x56, 0x4a, 0x54, 0xb2, 0x32, 0xac, 0xe5, 0x02, 0x00,
                                            0x46, 0xa3, 0xe8, 0x74, 0x08, 0x00, 0x00, 0x00};
    cases.push_back({.name = "packed.json", .bytes = ByteBuffer(Bytes(GZIP_OF_A_RECORD)), .roads = {Road::Values}});
    cases.back().refusal = compressed_refusal("gzip");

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

    // A YAML document past the size from which a file is read from its pages.
    std::string yaml_text;
    for (int i = 0; yaml_text.size() <= LARGE_BUFFER_BYTES; ++i) {
      yaml_text += fmt::format("k{}: [x{}, {}, 'q: {:y>1000}']\n", i, i, -i, i);
    }
    yaml_text += "b: {c: [1, 2]}\n";
    cases.push_back(
        {.name = "big.yaml", .bytes = ByteBuffer(as_bytes(yaml_text)), .roads = {Road::Values, Road::Text}});
    cases.back().may_grow = false;

    // The same table in front of a BJData document.
    ReaderCase binary_table{.name = "table.bjd"};
    if (const Result<ByteBuffer> bytes = write_value(members, {.mmap_table = true, .format = DataFormat::Bjdata})) {
      binary_table.bytes = ByteBuffer(bytes->bytes());
    }
    binary_table.roads = {Road::Values, Road::Lazy};
    binary_table.may_grow = false;
    cases.push_back(std::move(binary_table));

    // A typed array in each compression method that annotations name, as JSON and as BJData.
    const Value array = decoded(typed_array(500));
    for (const DataFormat format : {DataFormat::Json, DataFormat::Bjdata}) {
      ReaderCase payloads{.name = format == DataFormat::Json ? "payloads.json" : "payloads.bjd"};
      for (const std::string_view codec : {"zlib", "gzip", "zstd", "lz4", "lz4hc", "xz", "lzma", "lzip", "base64"}) {
        WriteOptions options{.encode_jdata = true, .format = format};
        options.jdata_options.codec_list = codec;
        options.jdata_options.zip_threshold = 0;
        options.jdata_options.force = true;
        const Result<ByteBuffer> bytes =
            write_value(ObjectMap{{"codec", string_from_str(codec)}, {"a", array}}, options);
        if (bytes) payloads.bytes.append(*bytes);
        payloads.ready.push_back(payloads.bytes.size());
        if (format == DataFormat::Json) payloads.bytes.append(as_bytes(std::string_view("\n")));
      }
      payloads.roads = {Road::Values, Road::Slurp, Road::SlurpFile};
      cases.push_back(std::move(payloads));
    }

    // What each compression tool writes first, where JSON is named and where the format is guessed: the message says
    // what wrote it, however the bytes arrive.
    const Bytes json = as_bytes(std::string_view(R"({"a":[1,2,3],"b":"N"})"));
    std::vector<std::pair<std::string, ByteBuffer>> packed;
    for (const std::string_view method : {"gzip", "zstd", "xz", "lzip", "zlib"}) {
      if (CodecResult<ByteBuffer> bytes = compress(method, json)) packed.emplace_back(method, *std::move(bytes));
    }
    // The codecs' LZ4 is the block format: a frame's header and a bzip2 stream's are written here.
    packed.emplace_back("LZ4", ByteBuffer(as_bytes(std::string_view("\x04\x22\x4D\x18\x64\x40\xA7\x15\x00\x00\x80"))));
    packed.emplace_back("bzip2", ByteBuffer(as_bytes(std::string_view("BZh91AY&SY\x01\x02\x03\x04"))));
    for (const auto& [tool, bytes] : packed) {
      for (const std::string_view suffix : {".json", ""}) {
        cases.push_back({.name = tool + "-packed" + std::string(suffix), .bytes = ByteBuffer(bytes.bytes())});
        cases.back().roads = {Road::Values, Road::Slurp, Road::Stream, Road::Lines, Road::RawFile, Road::SlurpFile};
        cases.back().refusal = compressed_refusal(tool);
      }
    }

    // A number that runs past the size from which a file is read from its pages, to the end of the file, which may
    // still grow.
    ReaderCase number{.name = "number.json", .bytes = ByteBuffer(as_bytes("1" + std::string(LARGE_VALUE_BYTES, '7')))};
    number.ready = {number.bytes.size()};
    number.ends = {number.bytes.size()};
    number.roads = {Road::Values};
    cases.push_back(std::move(number));

    // First BJData values that are read from the pages: a long string, in which the zeros of pages cut off meanwhile
    // still make a string, and an array of strings where the cut that the tests make falls on a marker.
    ReaderCase text{.name = "text.bjd"};
    text.bytes.append(
        as_bytes("Sl" + fixed(LARGE_VALUE_BYTES + 1000, 4, true) + std::string(LARGE_VALUE_BYTES + 1000, 't')));
    text.ready.push_back(text.bytes.size());
    text.bytes.append(as_bytes(std::string_view("U\x05")));
    text.ready.push_back(text.bytes.size());
    text.roads = {Road::Values};
    text.may_grow = false;
    cases.push_back(std::move(text));
    // The no-ops after it move the cut at two thirds of the file onto the first byte of an item.
    constexpr size_t ITEM_BYTES = 63;
    const size_t items = LARGE_VALUE_BYTES / ITEM_BYTES + 1;
    size_t padding = 0;
    while ((2 + ITEM_BYTES * items + padding) * 2 / 3 % ITEM_BYTES != 0) ++padding;
    ReaderCase strings_array{.name = "strings.bjd"};
    std::string array_bytes = "[";
    for (size_t i = 0; i < items; ++i) array_bytes += fmt::format("SU\x3c{:s>60}", i);
    strings_array.bytes = ByteBuffer(as_bytes(array_bytes + "]" + std::string(padding, 'N')));
    strings_array.ready = {array_bytes.size() + 1};
    strings_array.roads = {Road::Values};
    strings_array.may_grow = false;
    cases.push_back(std::move(strings_array));

    // Blanks before a large MessagePack value whose format is guessed, which are given back as values of their own.
    ReaderCase spaced{.name = "spaced"};
    spaced.bytes.append(
        as_bytes("  \xDD" + fixed(LARGE_VALUE_BYTES, 4, false) + std::string(LARGE_VALUE_BYTES, '\x7F')));
    // Until the byte after them tells the format, they may as well be the blanks before a JSON text.
    spaced.ready = {3, 3, spaced.bytes.size()};
    spaced.roads = {Road::Values};
    spaced.may_grow = false;
    cases.push_back(std::move(spaced));

    // A stream much longer than its values, of which the buffer must let go as they are read.
    ReaderCase chunks{.name = "chunks.json"};
    for (int i = 0; i < 110; ++i) {
      chunks.bytes.append(as_bytes(fmt::format("{{\"i\":{},\"s\":\"{:c>10000}\"}}", i, "")));
      chunks.ends.push_back(chunks.bytes.size());
      chunks.ready.push_back(chunks.bytes.size());
      chunks.bytes.append(as_bytes(std::string_view("\n")));
    }
    chunks.roads = {Road::Values};
    chunks.may_grow = false;
    cases.push_back(std::move(chunks));

    // Many short values of every size, which pieces of every size split anywhere, and across the splitter's blocks.
    ReaderCase stream{.name = "stream.json"};
    std::string stream_text;
    for (int i = 0; i < 900; ++i) {
      std::string value = i % 3 == 0   ? fmt::format(R"({{"i":{},"s":"{:N>{}}"}})", i, "", i % 150)
                          : i % 3 == 1 ? fmt::format("[{},{{\"t\":\"\\\\{}\"}}]", i * 7, i)
                                       : std::to_string(i * 1013);
      // Some end within one of the splitter's blocks, which takes them whole if the value goes on after them, and a
      // long one follows, which pieces bring one after the other.
      if (i % 30 == 1) value = fmt::format(R"(["{:M>1500}"])", "");
      if (i % 30 == 0)
        value =
            fmt::format(R"({{"i":{},"s":"{:N>{}}"}})", i, "", 64 * (1 + i / 30 % 3) - 13 - std::to_string(i).size());
      stream_text += value;
      stream.ends.push_back(stream_text.size());
      stream.ready.push_back(stream_text.size() + (has_closing_byte_of(value) ? 0 : 1));
      stream_text += i % 2 ? "\n" : " ";
    }
    stream.bytes = ByteBuffer(as_bytes(stream_text));
    stream.roads = {Road::Values, Road::Lines};
    stream.may_grow = false;
    cases.push_back(std::move(stream));
    return cases;
  }();
  return corpus;
}

}  // namespace zop
