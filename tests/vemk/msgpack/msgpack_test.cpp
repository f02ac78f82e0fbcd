/*
 * Bytes spelled in hex go through the MessagePack reader and writer, and what comes out is
 * compared as text, so one table can hold both values and error messages. Whole inputs go through
 * msgpack_read_all, while read_one takes the leading value and tells a cut-short input from an
 * invalid one. For lists read as typed arrays, a MsgpackReader first reads the value, then its
 * typed_lists() go with that value to jdata_decode_typed_lists, and the result must equal what the
 * plain decode gives. The last tests send random, very deep and header-boundary values through the
 * writer and back, once by way of Python.
 */
#include <fmt/ranges.h>

#include "support/codec_testing.h"
#include "support/json.h"
#include "support/random_values.h"
#include "support/stream_reading.h"
#include "support/typed_arrays.h"
#include "support/value_text.h"
#include "vemk-codecs/registry.h"
#include "vemk/jdata/jdata.h"
#include "vemk/msgpack/reader.h"
#include "vemk/msgpack/writer.h"

namespace zop {
namespace {

using enum ElementType;

// A failed read is turned into text just as a value is, so `expected` is either the value with its
// element types or the full error message.
void expect_read(const BjdataReadOptions& options, std::initializer_list<std::pair<const char*, const char*>> cases) {
  for (const auto& [hex, expected] : cases) {
    EXPECT_EQ(value_text(msgpack_read_all(from_hex(hex), options), Detail::Everything), expected) << hex;
  }
}

void expect_written(MsgpackWriteOptions options, std::initializer_list<std::pair<Value, std::string>> cases) {
  for (const auto& [value, expected] : cases) {
    const Result<ByteBuffer> written = msgpack_write(value, options);
    // The expected hex is parsed and spelled again, so the spaces in a table don't matter. When
    // the write fails, `expected` is taken as it stands and compared with the error text.
    EXPECT_EQ(written_text(written), written ? spelled(from_hex(expected)) : expected) << value_text(value);
  }
}

TEST(MsgpackReader, Values) {
  // Repeated keys are kept in order, and keys that are numbers, booleans or nil become text: a
  // single 0.1 is widened to double first, hence "0.10000000149011612". After 0xc1, 01 and 00
  // bracket a map of unknown length and c3 and c2 an array. A typed array gives an element code, a
  // count of dimensions, four bytes for each dimension and big-endian data: cd 02 00000001
  // 00000002 0001 0102 is uint16[1,2] with 1 and 258. With no dimensions there is one element.
  expect_read({}, {
                      {"c0 c2 c3", "[null,false,true]"},
                      {"94 7f e0 cd0100 d1ff00", "[127:uint8,-32:int8,256:uint16,-256:int16]"},
                      {"ca3fc00000", "1.5:single"},
                      {"c400 c5 0002 4142", "[byte[0](),byte[2](65,66)]"},
                      {"d4 80 61  c7 00 7f", "[ext(-128:a),ext(127:)]"},
                      {"82 a161 c0 d90161 c3", R"({"a":null,"a":true})"},
                      {"93 82 a161 01 a162 02  82 a162 03 a161 04  81 a26162 05",
                       R"([{"a":1:uint8,"b":2:uint8},{"b":3:uint8,"a":4:uint8},{"ab":5:uint8}])"},
                      {"84 ff c0 c0 c0 c2 c0 ca3dcccccd c0",
                       R"({"-1":null,"null":null,"false":null,"0.10000000149011612":null})"},
                      {"84 ca80000000 c0 caff800000 c0 cb4341c37937e08000 c0 cb4376345785d8a000 c0",
                       R"({"-0":null,"-inf":null,"10000000000000000":null,"1e+17":null})"},
                      {"c101 a161 c1c3 c3 c1c2 c100", R"({"a":[true]})"},
                      {"c1 cd 02 00000001 00000002 0001 0102", "uint16[1,2](1,258)"},
                      {"c1 d0 00 ff", "-1:int8"},
                  });
}

TEST(MsgpackReader, Errors) {
  // Byte positions count from one, so "cd01", which ends after two bytes, fails at byte 3. An end
  // mark must match its opening: c100 doesn't close the array that c1c3 opened. Two dimensions of
  // 2^31 make 2^62 doubles, whose size in bytes exceeds 64 bits.
  expect_read(
      {}, {
              {"", "msgpack: no data"},
              {"cd01", "msgpack: unexpected end of data at byte 3"},
              {"9f 00 00", "msgpack: an array longer than the data at byte 2"},
              {"df ffffffff", "msgpack: a map longer than the data at byte 6"},
              {"81 90 c0", "msgpack: a map key must be text, a number, a boolean or nil at byte 2"},
              {"c1c3 c100", "msgpack: the end of a container of unknown length (0xc1) where none is open at byte 4"},
              {"c191", "msgpack: records with a template (0xc1 before an array or map) are not read at byte 2"},
              {"c105", "msgpack: an unknown 0xc1 form at byte 2"},
              {"c1 cb 02 80000000 80000000", "msgpack: a typed array too large at byte 3"},
              {"c1 cc 02 80000000 00000000", "the array is too large"},
          });
  // A number inside containers counts as a level too: 91 90 is two levels deep, while 91 91 01
  // puts its number on the third and fails.
  expect_read({.max_depth = 2}, {{"91 90", "[[]]"},
                                 {"91 91 01", "msgpack: the data are nested too deeply at byte 3"},
                                 {"91 81 a0 01", "msgpack: the data are nested too deeply at byte 3"}});
}

// An input that is still arriving waits for more bytes only where they may mend the error.
TEST(MsgpackReader, TellsAValueCutShortFromAnInvalidOne) {
  // 9f announces fifteen items and two are there, which more bytes may mend. An array as a map key
  // (81 90) stays wrong whatever follows.
  const std::pair<const char*, bool> cases[] = {
      {"", true},        {"cd01", true},        {"9f 00 00", true},  {"c1", true},
      {"c1c3 01", true}, {"c1 cd 01 00", true}, {"81 90 c0", false}, {"c1c3 c100", false},
      {"c105", false},   {"91 c191", false},
  };
  for (const auto& [hex, cut_short] : cases) {
    const Result<LeadingValue> read = msgpack_read_one(from_hex(hex));
    ASSERT_FALSE(read) << hex;
    EXPECT_EQ(read.error().is_cut_short(), cut_short) << read.error().text();
  }
}

// The figure is a lower bound that counts one byte for an item not yet seen: 9f 00 00 has two of
// fifteen items and needs 13. For 82 a0 it is 1, though the value and the second entry take three
// bytes at least.
TEST(MsgpackReader, TellsHowManyBytesAValueNeeds) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"a5 6162", 3}, {"c4 05 01", 4}, {"9f 00 00", 13}, {"82 a0", 1}, {"dc 0003 01", 2}, {"cd 01", 1},
  };
  for (const auto& [hex, needed] : cases) {
    const Result<LeadingValue> read = msgpack_read_one(from_hex(hex));
    ASSERT_TRUE(!read && read.error().is_cut_short()) << hex;
    EXPECT_EQ(read.error().bytes_needed(), needed) << hex;
  }
}

TEST(MsgpackReader, RefusesEveryTruncationAndSurvivesDamage) {
  // One map of three entries mixes the forms: a counted list with a double, bytes and an
  // extension, then a map of unknown length around an array of unknown length, then a typed array
  // of two int16. The cuts below thus fall inside each of these.
  const ByteBuffer file = from_hex(
      "83 a161 dc0003 cb3ff8000000000000 c40141 d5056162  01 c101 a0 c1c3 ff c1c2 c100"
      "d90162 c1 d1 01 00000002 00010002");
  // The intact bytes must be one complete value with nothing after it, or a prefix could be
  // complete and the truncation check would not hold.
  EXPECT_EQ(msgpack_read_one(file).value().used, file.size());
  const auto read_one = [](Bytes bytes) { return msgpack_read_one(bytes); };
  for_each_truncation(file, [&](Bytes prefix) {
    const Result<LeadingValue> read = read_one(prefix);
    ASSERT_TRUE(!read && read.error().is_cut_short());
    // Asking for more than is left would make a feed wait for bytes that never come, so the figure
    // may fall short of the remainder but not exceed it.
    EXPECT_LE(read.error().bytes_needed(), file.size() - prefix.size()) << read.error().text();
  });
  for_each_damage(file, [&](Bytes damaged) {
    (void)msgpack_read_all(damaged);
    expect_prefixes_agree(damaged, read_one);
  });
}

std::string hex_of(std::string_view bytes) {
  std::string hex;
  // The cast keeps a byte such as 0xff at two digits where char is signed.
  for (const char byte : bytes) hex += fmt::format("{:02x}", static_cast<uint8_t>(byte));
  return hex;
}

/// A short string, its header included.
std::string text_hex(std::string_view text) { return fmt::format(" {:02x}{} ", 0xa0 + text.size(), hex_of(text)); }

/// An annotation of `type` whose data are `items`, a list of `count` MessagePack values; `more` are members between.
ByteBuffer annotation(std::string_view type, size_t count, const std::string& items, const std::string& more = "") {
  // The map header counts two entries, or three with `more`, so `more` must hold exactly one key
  // with its value.
  std::string hex = fmt::format("8{}", more.empty() ? 2 : 3) + text_hex("_ArrayType_") + text_hex(type);
  hex += more + text_hex("_ArrayData_");
  // Up to 15 items fit in the one-byte header 0x90 + count; from 16 on, dc takes a count of two
  // bytes, which limits `count` to 65535.
  hex += count < 16 ? fmt::format(" {:02x} ", 0x90 + count) : fmt::format(" dc{:04x} ", count);
  return from_hex(hex + items);
}

/// The type, shape and stored bytes of a decoded value, which tell apart even NaNs of different bits.
std::string stored(const Result<Value>& value) {
  // Errors and values that aren't arrays fall back to their text, so a mismatch in kind still
  // shows in the comparison.
  if (!value || !value->is_ndarray()) return value_text(value, Detail::Everything);
  const NdArray& array = value->ndarray();
  std::string text = fmt::format("{} {}:", element_name(array.element_type), fmt::join(array.dims, "x"));
  for (const uint8_t byte : array.bytes()) text += fmt::format(" {:02x}", byte);
  return text;
}

/// Decodes `bytes` as the input feed does, with the lists of annotations read as typed arrays.
std::optional<Value> decode_with_typed_lists(Bytes bytes) {
  // The second argument turns on typed lists. The reader must stay alive until the decode is done,
  // since typed_lists() belongs to it.
  MsgpackReader reader({}, true);
  Result<LeadingValue> read = reader.read_one(bytes);
  // No value comes back when the read fails or when no list was typed, so the callers'
  // EXPECT_FALSE covers these cases as well as a decode that gives way.
  if (!read || reader.typed_lists().empty()) return std::nullopt;
  return jdata_decode_typed_lists(std::move(read->value), reader.typed_lists());
}

// The reference for the typed path: the lists are read item by item and converted by the tree
// decode alone.
Result<Value> decode_plainly(Bytes bytes) { return jdata_decode_tree(TRY(msgpack_read_all(bytes))); }

TEST(MsgpackReader, TypesTheListsOfAnnotationsAsTheirDecodeConvertsThem) {
  // Each width of each kind, at and beyond the ranges of the element types; NaNs, a signalling one among them.
  const std::string integers =
      "00 7f e0 ff cc80 ccff cd0100 cdffff ce80000000 ceffffffff cf7fffffffffffffff cf8000000000000000 "
      "cfffffffffffffffff d080 d17fff d18000 d27fffffff d280000000 d38000000000000000 c2 c3";
  const std::string floats =
      "cb3fe8000000000000 cbbfe8000000000000 cb7fefffffffffffff cbffefffffffffffff cb7ff8000000000001 "
      "cb7ff0000000000000 cbfff0000000000000 cb8000000000000000 cb43f0000000000000 cbc3e0000000000000 "
      "ca3dcccccd ca7f800001 caff7fffff ca00000001 ca477fe000";
  for (const std::string_view type : {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "half",
                                      "single", "double", "logical", "byte"}) {
    // Integers alone, floats alone and both in one list are tried for each type. The counts must
    // match the items above, as they are written into the list header.
    for (const auto& [items, count] : {std::pair{integers, 21}, {floats, 15}, {integers + floats, 36}}) {
      const ByteBuffer bytes = annotation(type, count, items);
      const std::optional<Value> typed = decode_with_typed_lists(bytes);
      ASSERT_TRUE(typed) << type << " " << items;
      // Comparing stored bytes rather than printed numbers also catches a NaN whose bits changed
      // or a zero that lost its sign.
      EXPECT_EQ(stored(*typed), stored(decode_plainly(bytes))) << type << " " << items;
    }
  }
  // The items are 300, -300, 2.725, true and 2^64 - 1. For int8 the out-of-range ones clamp to 127
  // or -128 (7f, 80, 7f), the fraction is cut to 2 and true becomes 1.
  EXPECT_EQ(
      stored(*decode_with_typed_lists(annotation("int8", 5, "cd012c d1fed4 cb4005cccccccccccd c3 cfffffffffffffffff"))),
      "int8 5: 7f 80 02 01 7f");
  // Below zero an unsigned type clamps to 0, here for -5 and -2^63, and 2^64 as a double clamps to
  // the largest uint64.
  EXPECT_EQ(stored(*decode_with_typed_lists(annotation("uint64", 3, "fb d38000000000000000 cb43f0000000000000"))),
            "uint64 3: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ff ff ff ff ff ff ff ff");
}

// An input that is still arriving is read again once the bytes can hold the rest of a value. A typed list that they
// cut short must tell that each item left takes a byte at least, rather than be read again as a plain list, which
// tells only what its next item needs.
TEST(MsgpackReader, TellsTheItemsLeftOfATypedListCutShort) {
  constexpr size_t COUNT = 100;
  constexpr size_t ITEM_BYTES = 3;
  std::string items;
  // Each item is cd and two bytes, which is what ITEM_BYTES stands for. The two have to change
  // together.
  for (size_t i = 0; i < COUNT; ++i) items += fmt::format(" cd{:04x}", 1000 + i);
  const ByteBuffer whole = annotation("int32", COUNT, items);
  // The offset just after the list's header, where no item has arrived yet.
  const size_t list_start = whole.size() - COUNT * ITEM_BYTES;
  for (size_t kept = list_start; kept < whole.size(); ++kept) {
    MsgpackReader reader({}, true);
    const Result<LeadingValue> read = reader.read_one({whole.data(), kept});
    ASSERT_TRUE(!read && read.error().is_cut_short()) << kept;
    EXPECT_LE(read.error().bytes_needed(), whole.size() - kept) << kept;
    // Once the count fits in the bytes, the items are read; the one that is cut in two holds two bytes at most.
    const uint64_t items_left = COUNT - (kept - list_start) / ITEM_BYTES;
    if (kept - list_start >= COUNT) {
      // With 100 bytes of the list there, 33 items are whole and one byte belongs to the next. Of
      // the 67 items left, the reader may then ask for no fewer than 65 bytes. Before the count
      // fits, only the upper bound above is checked.
      EXPECT_GE(read.error().bytes_needed() + 2, items_left) << kept;
    }
  }
  // Uncut, the same bytes do give one typed list, so the errors above came from the typed path
  // rather than from a plain list.
  MsgpackReader reader({}, true);
  ASSERT_TRUE(reader.read_one(whole));
  EXPECT_EQ(reader.typed_lists().size(), 1);
}

TEST(MsgpackReader, TypesCompressedPayloadsAsTheBytesThatTheirListsStandFor) {
  // The uncompressed data are six little-endian int16: 1, -2, 300, 4, 5 and -6.
  const ByteBuffer payload = compress("zlib", from_hex("0100 feff 2c01 0400 0500 faff")).value();
  // Each list gives the low 8 bits of its truncated numbers: the same bytes in other forms.
  std::string plain, wide, wrapped, fractions, above;
  for (size_t i = 0; i < payload.size(); ++i) {
    const uint8_t byte = payload.bytes()[i];
    plain += fmt::format(" cc{:02x}", byte);
    // Two integer widths alternate here, so items of unlike size stand side by side in one list.
    wide += i % 2 == 0 ? fmt::format(" cd00{:02x}", byte) : fmt::format(" d3{:016x}", byte);
    // For byte 0x78 the item is -136, or ff78 in two bytes, whose low 8 bits are 78 again. The
    // lists below reach the same byte from 120.75 and from 632.
    wrapped += fmt::format(" d1{:04x}", static_cast<uint16_t>(byte - 256));
    fractions += fmt::format(" cb{:016x}", std::bit_cast<uint64_t>(byte + 0.75));
    above += fmt::format(" cd{:04x}", byte + 512);
  }
  const std::string head = text_hex("_ArrayType_") + text_hex("int16") + text_hex("_ArraySize_") + "9106" +
                           text_hex("_ArrayZipType_") + text_hex("zlib");
  const std::string list = text_hex("_ArrayZipData_") + fmt::format("dc{:04x}", payload.size());
  for (const std::string& items : {plain, wide, wrapped, fractions, above}) {
    // The header 84 counts the three members in `head` and the list. The case with chunks below
    // has one member more, hence 85.
    const ByteBuffer bytes = from_hex("84" + head + list + items);
    const std::optional<Value> typed = decode_with_typed_lists(bytes);
    ASSERT_TRUE(typed) << items;
    EXPECT_EQ(stored(*typed), "int16 6: 01 00 fe ff 2c 01 04 00 05 00 fa ff");
    EXPECT_EQ(stored(*typed), stored(decode_plainly(bytes)));
  }
  // Where chunks are named, each item is a chunk of its own, so a typed list gives way.
  EXPECT_FALSE(decode_with_typed_lists(from_hex("85" + head + text_hex("_ArrayChunks_") + "9106" + list + plain)));
}

TEST(MsgpackReader, LeavesAllElseAsItIs) {
  const std::string shape = text_hex("_ArrayShape_") + text_hex("diag");
  const std::string complex = text_hex("_ArrayIsComplex_") + "c3";
  struct Case {
    ByteBuffer bytes;
    size_t typed;  ///< lists that become typed arrays
  };
  // The first seven stay plain lists: a nil, a text or a list among the items, the types char and
  // float128, no items at all, or data that come before the type is known. The last three are
  // typed. Their order matters, as the checks below pick cases 7 to 9 by index.
  const Case cases[] = {
      {annotation("int16", 3, "01 c0 02"), 0},
      {annotation("int16", 2, "01 a5 5f4e614e5f"), 0},
      {annotation("int16", 2, "9101 02"), 0},
      {annotation("char", 2, "61 62"), 0},
      {annotation("float128", 1, "01"), 0},
      {annotation("int16", 0, ""), 0},
      {from_hex("82" + text_hex("_ArrayData_") + "91 01" + text_hex("_ArrayType_") + text_hex("int16")), 0},
      {annotation("int16", 2, "01 02", shape), 1},
      {annotation("double", 2, "01 02", complex), 1},
      {annotation("int16", 2, "cd0100 ff"), 1},
  };
  for (const Case& test : cases) {
    MsgpackReader reader({}, true);
    Result<LeadingValue> read = reader.read_one(test.bytes);
    EXPECT_EQ(reader.typed_lists().size(), test.typed) << spelled(test.bytes);
    if (test.typed == 0) {
      // Where nothing was typed, the value must be the same as that of a reader without typed
      // lists, element types included.
      EXPECT_EQ(value_text(read->value, Detail::Everything),
                value_text(msgpack_read_all(test.bytes), Detail::Everything));
    }
  }
  // A decode that does not take the typed list whole, as the data of its annotation, gives way to the plain list.
  EXPECT_FALSE(decode_with_typed_lists(cases[7].bytes));
  EXPECT_FALSE(decode_with_typed_lists(cases[8].bytes));
  EXPECT_TRUE(decode_with_typed_lists(cases[9].bytes));
  // The annotation names three elements and its list has two, so the typed list can't stand for
  // the data.
  EXPECT_FALSE(decode_with_typed_lists(annotation("int16", 2, "01 02", text_hex("_ArraySize_") + "9103")));
  // Nor does the list of an annotation that lies in another's member, which is never decoded.
  const std::string inner = text_hex("_ArrayChunks_") + hex_of(as_text(annotation("int8", 1, "05")));
  EXPECT_FALSE(decode_with_typed_lists(annotation("double", 1, "01", inner)));
}

TEST(MsgpackReader, KeepsReadingAfterAFailure) {
  const ByteBuffer two = from_hex("82 a161 01 a162 92 02 03  81 a161 04");
  MsgpackReader reader;
  // Six bytes end right after the key "b", so the reader stops inside an open map. The next call
  // must start afresh, with no entry left over from this one.
  EXPECT_FALSE(reader.read_one(Bytes(two).first(6)));
  const Result<LeadingValue> first = reader.read_one(two);
  ASSERT_TRUE(first);
  EXPECT_EQ(value_text(first->value), R"({"a":1,"b":[2,3]})");
  // `used` marks where the first value ended, and so where the second begins.
  const Result<LeadingValue> second = reader.read_one(Bytes(two).subspan(first->used));
  EXPECT_EQ(value_text(second->value), R"({"a":4})");
}

TEST(MsgpackWriter, Values) {
  const auto extension = [](int64_t type, const char* data) { return extension_new(type, ByteBuffer(as_bytes(data))); };
  // By default a double stays a double even when it is whole, and arrays become nested lists: the
  // column-major 1, 2, 3, -200 goes out by rows as [1,3] and [2,-200]. An array without dimensions
  // becomes a list of one. Extension types -1 and 255 both end up as the byte ff, which is why the
  // range runs from -128 to 255.
  expect_written(
      {}, {
              {Value::from_f64(3), "cb 4008000000000000"},
              {Value::from_f64(3, Half), "ca 40400000"},
              {Value::from_f64(200, Byte), "cc c8"},
              {bignum_from_str("12"), "a2 3132"},
              {Array{extension(-1, "abcd"), extension(255, "abc"), extension(5, "")},
               "93 d6ff61626364 c703ff616263 c70005"},
              {extension(300, ""), "msgpack: an extension type outside -128 to 255"},
              {typed_array<uint8_t>(Byte, {2}, {1, 2}), "c4 02 0102"},
              {typed_array<uint8_t>(Logical, {2}, {1, 0}), "92 c3 c2"},
              {typed_array<int16_t>(Int16, {2, 2}, {1, 2, 3, -200}, {.column_major = true}), "92 920103 9202d1ff38"},
              {typed_array<int16_t>(Int16, {}, {7}), "91 07"},
              {typed_array<int8_t>(Int8, {1}, {1, 2}, {.complex = true}),
               "msgpack: complex arrays have no MessagePack form; encode them as JData first"},
          });
  // Narrowing turns 3 into one byte but leaves 2^53 + 2 a double. Half elements go out as singles:
  // 0x3E00 is 1.5, or 3fc00000. The header has one byte for the number of dimensions and four for
  // each of them, hence the two limits. The zero dimension in the last case keeps its array free
  // of data.
  expect_written(
      {.narrow_numbers = true, .typed_arrays = true},
      {
          {from_json("[3,9007199254740994]", {}), "92 03 cb4340000000000001"},
          {typed_array<int16_t>(Int16, {1, 2}, {1, 2}), "c1 d1 02 00000001 00000002 0001 0002"},
          {typed_array<uint16_t>(Half, {1}, {0x3E00}), "c1 ca 01 00000001 3fc00000"},
          {typed_array<uint8_t>(Logical, {}, {1}), "c1 cc 00 01"},
          {typed_array<uint8_t>(Uint8, Dims(256, 1), {1}), "msgpack: a typed array has at most 255 dimensions"},
          {typed_array<uint8_t>(Uint8, {0, uint64_t{1} << 32}, {}),
           "msgpack: a typed array's dimension is above 2^32 - 1"},
      });
}

TEST(Msgpack, RandomValuesReadBack) {
  RandomValues values(
      {.sized_numbers = true, .odd_floats = true, .raw_bytes = true, .extensions = true, .typed_arrays = true});
  for (int i = 0; i < 2000; ++i) {
    const Value value = values.next();
    // Typed arrays are switched on for every other value, so both ways of writing arrays are read
    // back. Only Detail::Content is compared, as the bytes don't keep each type: a half, for one,
    // is written as a single.
    const Result<Value> read = msgpack_read_all(*msgpack_write(value, {.typed_arrays = i % 2 == 0}));
    ASSERT_EQ(value_text(read, Detail::Content), value_text(value, Detail::Content));
  }
}

TEST(Msgpack, TakesAnyDepth) {
  const ByteBuffer written = msgpack_write(nested_value(100'000, ValueKind::Object)).value();
  // Each of the 100,000 levels takes three bytes, a map header and a key of one letter with its
  // header, and the innermost value takes one. That value counts as a level as well, so the limit
  // below is one higher.
  EXPECT_EQ(written.size(), 300'001);
  EXPECT_TRUE(msgpack_read_all(written, {.max_depth = 100'001}));
}

TEST(Msgpack, PythonWritesTheSameBytes) {
  RandomValues values;
  Array all;
  while (all.size() < 300) all.push_back(values.next());
  // The sizes lie on both sides of the points where a header changes form: 15 for lists and maps,
  // 31 for text, 255 and 65535 for wider counts. The bytes match Python's only if the writer picks
  // the shortest form at each.
  for (const size_t size : {15, 16, 31, 32, 255, 256, 65535, 65536}) {
    Array nulls;
    nulls.resize(size);
    ObjectMap members;
    for (size_t i = 0; i < size; ++i) object_push_entry(members, String(std::to_string(i)), Value());
    all.push_back(Array{nulls, members, String(std::string(size, 'x')), extension_new(1, ByteBuffer::zeroed(size)),
                        value_from_ndarray(ndarray_zeroed(Byte, {size}).value())});
  }
  const ByteBuffer written = msgpack_write(all).value();
  const ByteBuffer rewritten = pipe_through_python("msgpack", "msgpack.packb(msgpack.unpackb(data))", written);
  EXPECT_TRUE(same_bytes(rewritten, written));
  // Wrapping the comparison in EXPECT_TRUE keeps two very long texts out of a failure message.
  EXPECT_TRUE(value_text(msgpack_read_all(rewritten)) == value_text(all));
}

}  // namespace
}  // namespace zop
