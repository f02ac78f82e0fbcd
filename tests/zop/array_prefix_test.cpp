#include "zop/array_prefix.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/value_text.h"
#include "vemk/jdata/jdata.h"

namespace zop {
namespace {

constexpr JsonReadOptions SHALLOW = [] {
  JsonReadOptions options = FAITHFUL_JSON;
  options.max_depth = 3;
  return options;
}();
constexpr JsonReadOptions PACKING{.pack_arrays = true};

/// Bytes in an allocation of just their size, so that the sanitizers see any look past their end.
struct Cut {
  Cut(std::string_view text, size_t size) : bytes(text.begin(), text.begin() + static_cast<ptrdiff_t>(size)) {}
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
  std::vector<char> bytes;
};

/// A reader as the input feed has it, which has read a value with a typed list that the next must not inherit.
struct UsedReader : JsonReader {
  explicit UsedReader(const JsonReadOptions& options) : JsonReader(options, true) {
    EXPECT_TRUE(read_at(R"({"_ArrayType_":"int8","_ArraySize_":[1],"_ArrayData_":[9]})", 0));
  }
};

/// The value with its number kinds and typed arrays, what the reader saw in passing, and the decode of the value with
/// the typed lists that the reader tells of, which finds them only if they lie in the value.
std::string outcome(Result<JsonItem> item, const JsonReader& reader) {
  if (!item) return item.error().text();
  std::string text = fmt::format("{} next {} lines {}/{} keywords {} lists {}",
                                 value_text(item->value, Detail::Everything), item->next, item->newlines_before_end,
                                 item->newlines, item->may_hold_keywords, reader.typed_lists().size());
  if (!reader.typed_lists().empty()) {
    const std::optional<Value> decoded = jdata_decode_typed_lists(std::move(item->value), reader.typed_lists());
    text += " decoded " + (decoded ? value_text(*decoded, Detail::Everything) : "none");
  }
  return text;
}

std::string whole_read(std::string_view text, const JsonReadOptions& options) {
  UsedReader reader(options);
  return outcome(reader.read_at(text, 0), reader);
}

/// Whether a whole read finds an error that no more bytes could mend.
bool has_gone_wrong(std::string_view text, const JsonReadOptions& options) {
  const Result<JsonItem> item = JsonReader(options).read_at(text, 0);
  return !item && !item.error().is_cut_short();
}

const std::string TYPED = R"({"_ArrayType_":"int8","_ArraySize_":[2],"_ArrayData_":[1,-2]})";
const std::string OTHER_TYPED = R"({"_ArrayType_":"uint16","_ArraySize_":[1],"_ArrayData_":[7]})";

struct Case {
  std::string text;
  JsonReadOptions options = FAITHFUL_JSON;
  bool followed = true;  ///< an array that looks read on in, rather than give up on
};

const Case CASES[] = {
    {R"([{"a":[1,{"b":"x,y]"}],"c":"q\"]\\,\u00e9"},[[],{}],"s,\n",-1.5e3,true,null,nan12,-Infinity,)"
     R"(12345678901234567890,1.50,"k_"])"},
    {"[1,23,456]"},
    {"[]"},
    {" [ \n ] \n"},
    {"\n [\n 1 ,\r\n\t{\"k\":\n2}\n,\n\"x\"\n]\n \n"},
    {"[" + TYPED + ",\n5, " + OTHER_TYPED + "," + TYPED + "]"},
    {"[1,2] [3]"},
    {"[1,2]x"},
    // Errors in an item, and between items.
    {R"([1,{"a":tru},3])"},
    {R"(["a\qb",1])"},
    {"[1,\n2 3]"},
    {"[1,,2]"},
    {"[1,]"},
    {"[1}"},
    {"[1, 2 t]"},
    // Too deep for the limit: an item, and the typed list of an item.
    {"[[1],[2,[]]]", SHALLOW},
    {"[1,[2,[3]]]", SHALLOW},
    {"[" + TYPED + "]", SHALLOW},
    // What is left to the whole read.
    {R"({"a":[1,2]})", FAITHFUL_JSON, false},
    {R"("a,[b")", FAITHFUL_JSON, false},
    {" 7 ", FAITHFUL_JSON, false},
    {"[[1.5],[2.5]]", PACKING, false},
};

// However the bytes arrive, the value read on from what looks kept is the whole read's, with the same lines, typed
// lists and error; and a look gives up just where the whole read would find an error that stands.
TEST(ArrayPrefix, GivesWhatAWholeReadGivesFromAnyCut) {
  for (const auto& [text, options, followed] : CASES) {
    const std::string whole = whole_read(text, options);
    const Cut all(text, text.size());
    {
      UsedReader reader(options);
      ArrayPrefix prefix;
      for (size_t size = 0; size <= text.size(); ++size) {
        const Cut cut(text, size);
        const bool read_on = prefix.read_on(reader, cut.view());
        if (followed) {
          EXPECT_EQ(read_on, !has_gone_wrong(cut.view(), options)) << text << " cut at " << size;
        }
      }
      EXPECT_EQ(outcome(prefix.read(reader, all.view()), reader), whole) << text << " looked at each byte";
    }
    for (size_t size = 0; size <= text.size(); ++size) {
      const Cut cut(text, size);
      UsedReader reader(options);
      ArrayPrefix prefix;
      prefix.read_on(reader, cut.view());
      EXPECT_EQ(outcome(prefix.read(reader, all.view()), reader), whole) << text << " cut at " << size;
      // An input that ends there.
      ArrayPrefix ended;
      ended.read_on(reader, cut.view());
      EXPECT_EQ(outcome(ended.read(reader, cut.view()), reader), whole_read(cut.view(), options))
          << text << " ended at " << size;
    }
  }
}

}  // namespace
}  // namespace zop
