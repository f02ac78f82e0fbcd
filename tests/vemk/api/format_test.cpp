/*
 * Checks how a data format is told from a name, a file extension or the first bytes of the
 * content. The SNIFFED table drives three tests: on whole inputs, on every prefix of them as if
 * they were still arriving, and on inputs whose byte-order mark or blanks a reader has already
 * removed. All three must agree, so a new row is tested in each way.
 */
#include "vemk/api/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zop {
namespace {

using enum DataFormat;

TEST(DataFormat, IsFoundByNameOrExtension) {
  EXPECT_EQ(format_from_name("YAML"), Yaml);
  EXPECT_EQ(format_from_name("Jdata"), Json);
  EXPECT_EQ(format_from_name("auto"), Auto);
  for (const char* name : {"", "jsn", "json jdt"}) EXPECT_EQ(format_from_name(name), std::nullopt) << name;
  for (const auto& [path, format] : {std::pair("dir.json/file", Auto),
                                     {"a.json\\file", Auto},
                                     {"file.", Auto},
                                     {"json", Auto},
                                     {"a.json.gz", Auto},
                                     {".json", Json},
                                     {"x.jdb_json", Json},
                                     {"dir\\a.tar.JDB", Bjdata},
                                     {"a.ubj", Ubjson},
                                     {"a.mp", Msgpack}}) {
    EXPECT_EQ(format_from_extension(path), format) << path;
  }
}

const std::string MARK = "\xEF\xBB\xBF";

// Small differences decide: "key: value" is YAML, but without the blank after the colon it is
// BJData. "\x92" is MessagePack alone and JSON after a byte-order mark. The search has limits too:
// 65 opening brackets before a number are still JSON, 66 are not, and a colon after 4096 letters
// comes too late to make YAML.
const std::pair<DataFormat, std::vector<std::string>> SNIFFED[] = {
    {Json, {"", " \n", MARK, MARK + "hello", MARK + "\x92", "-5", "\"k\":1", "\"a: b\"", "\"k\\\": \"", "\"k\n\": 1"}},
    {Json, {"NaN", "Infinity,", "{", "{ a", "{}", "[]", "[[[\"", "[{\"", "[[ x", "[NaN]", std::string(65, '[') + "1"}},
    {Json, {"1 {\"a\": 2}", "null -1.5e3\t[{\"a\": 2}]", "true\"a: b\"", "1\na: b"}},
    {Yaml, {"---\n", "%YAML 1.2", "# note", "-", "- a", "key: value", MARK + "a:\n", "\"k\" : 1", "{a: 1}", "[a, b]"}},
    {Yaml, {"[{a: 1}]", "1: {\"a\": 2}", "1 x {\"a\": 2}", "nulls [a]: 1"}},
    {Bjdata, {"\xC0", "key:value", "key:", "Infinityx", "{U\1", "[hello]", "[$U#", "[Nx", "[EU\1", "SU\3a: "}},
    {Bjdata, {std::string(66, '[') + "1", std::string(4096, 'a') + ": b"}},
    {Msgpack, {"\x80", "\x92", "\xBF", "\xDC", "\xDF"}},
};

// The result is a view, so the text must outlive its use. A string joined within a call's
// arguments lives until that full expression ends.
Bytes bytes_of(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

TEST(DataFormat, IsSniffed) {
  for (const auto& [format, texts] : SNIFFED) {
    for (const std::string& text : texts) EXPECT_EQ(sniff_format(bytes_of(text)), format) << text;
  }
}

// However the bytes of an input arrive, the guess is the same: none until enough of them are there to tell.
TEST(DataFormat, IsSniffedOnTheSameBytesOfAnArrivingInput) {
  for (const auto& [format, texts] : SNIFFED) {
    for (const std::string& text : texts) {
      for (size_t length = 0; length <= text.size(); ++length) {
        const std::optional<DataFormat> guess = sniff_arriving_format(bytes_of(text).first(length));
        // No guess is fine at any length, but a guess once given must be the one for the whole
        // text.
        if (guess) {
          EXPECT_EQ(*guess, format) << text << " cut to " << length;
        }
      }
    }
  }
  // Here the bytes are enough to tell, and the answer must not be put off.
  for (const auto& [text, format] : {std::pair<std::string, DataFormat>("[1", Json),
                                     {"1 [", Json},
                                     {"\n\n{\"", Json},
                                     {"1\n", Json},
                                     {"\x92", Msgpack},
                                     {MARK + "\x92\n", Json},
                                     {"a: b\n", Yaml},
                                     {"\"k\" :x", Json},
                                     {"{U", Bjdata},
                                     {std::string(4097, 'a'), Bjdata}}) {
    EXPECT_EQ(sniff_arriving_format(bytes_of(text)), format) << text;
  }
  // One more byte could still change the answer for these: "[" may go on as JSON, YAML or BJData,
  // and "\xEF\xBB" may become a byte-order mark.
  for (const std::string text : {"", " \n\t", "\xEF\xBB", "[", "[[", "1 2", "-", "--", "\"k\" :", "Na", "a:"}) {
    EXPECT_EQ(sniff_arriving_format(bytes_of(text)), std::nullopt) << text;
  }
}

// A reader that has taken the byte-order mark and the blanks off an input gets the guess of the input with them.
TEST(DataFormat, IsSniffedAfterWhatWasTakenOff) {
  for (const auto& [format, texts] : SNIFFED) {
    for (const std::string& text : texts) {
      // A reader that has taken the blanks off never hands over a text that is empty or starts
      // with one. The prefixes below start at length 1 for the same reason.
      if (text.empty() || text.starts_with(' ')) continue;
      for (const auto& [taken_off, before] : {std::pair(TakenOff::MarkAndBlanks, MARK + " \n"),
                                              {TakenOff::MarkAndBlanks, MARK},
                                              {TakenOff::Blanks, "\r\n\t "}}) {
        EXPECT_EQ(sniff_format(bytes_of(text), taken_off), sniff_format(bytes_of(before + text))) << text;
        for (size_t length = 1; length <= text.size(); ++length) {
          EXPECT_EQ(sniff_arriving_format(bytes_of(text).first(length), taken_off),
                    sniff_arriving_format(bytes_of(before + text.substr(0, length))))
              << text << " cut to " << length;
        }
      }
    }
  }
  // The mark that was taken off makes JSON of what would otherwise be binary, and a mark after blanks is none.
  EXPECT_EQ(sniff_format(bytes_of("\x92"), TakenOff::MarkAndBlanks), Json);
  EXPECT_EQ(sniff_format(bytes_of("\xC0"), TakenOff::MarkAndBlanks), Json);
  EXPECT_EQ(sniff_format(bytes_of(MARK + "1"), TakenOff::Blanks), Bjdata);
}

}  // namespace
}  // namespace zop
