#include "zop/binary_splitter.h"

#include <gtest/gtest.h>

#include "support/codec_testing.h"
#include "support/random_values.h"
#include "vemk/api/write.h"
#include "vemk/bjdata/reader.h"
#include "vemk/msgpack/reader.h"

namespace zop {
namespace {

using Syntax = BinarySplitter::Syntax;

constexpr uint64_t MAX_DEPTH = 1024;

struct Encoded {
  Syntax syntax;
  ByteBuffer bytes;
};

DataFormat format_of(Syntax syntax) {
  return syntax == Syntax::Msgpack  ? DataFormat::Msgpack
         : syntax == Syntax::Ubjson ? DataFormat::Ubjson
                                    : DataFormat::Bjdata;
}

/// How many bytes the reader takes for the value at the start of `bytes`.
size_t read_length(Syntax syntax, Bytes bytes) {
  Result<LeadingValue> read = syntax == Syntax::Msgpack ? msgpack_read_one(bytes)
                                                        : bjdata_read_one(bytes, {.ubjson = syntax == Syntax::Ubjson});
  EXPECT_TRUE(read) << read.error().text();
  return read ? read->used : 0;
}

/// Values as zop writes them, without the structures of arrays that are left to the reader, and typed objects and
/// arrays of alignment no-ops besides; and forms that other writers use: containers that a marker closes, counts,
/// no-ops, typed containers of every kind, and lengths of every width.
std::vector<Encoded> corpus() {
  std::vector<Encoded> encoded;
  RandomValues values({.sized_numbers = true, .bignums = true});
  for (int i = 0; i < 300; ++i) {
    const Value value = values.next();
    for (const Syntax syntax : {Syntax::Bjdata, Syntax::Ubjson, Syntax::Msgpack}) {
      const WriteOptions options{
          .bjdata_options = {.alignment = 8, .soa_mode = SoaMode::Off, .typed_objects = syntax == Syntax::Ubjson},
          .format = format_of(syntax)};
      encoded.push_back({syntax, write_value(value, options).value()});
    }
  }
  const auto add = [&](Syntax syntax, std::string hex) { encoded.push_back({syntax, from_hex(std::move(hex))}); };
  // [{"a":1,"bb":[1,2]}N{#U2 ...}] with no-ops where the reader skips them.
  add(Syntax::Bjdata,
      "5b 4e 7b 4e 5501 61 5501 4e 5502 6262 5b 5501 4e 4e 5502 5d 7d 4e 7b23 5502 5501 78 5a 5501 79 54 5d");
  // [[$l#[$U#U2 2 3] six int32, [#U2 of S U1 "a" and H U2 "12"]]
  add(Syntax::Bjdata,
      "5b 5b246c 23 5b 2455 23 5502 02 03" + std::string(48, '7') + " 5b23 5502 5355 0161 4855 023132 5d");
  // [$S#U2 "ab" "c"] and {$l#U1 "k" 7}, which only UBJSON allows; its numbers are big-endian.
  add(Syntax::Ubjson, "5b 5b2453 235502 5502 6162 5501 63 7b246c 235501 5501 6b 00000007 5d");
  add(Syntax::Ubjson, "5b 49 0102 6c 00000003 5b 236c 00000002 5a 5a 5d");
  // Records that hold short typed lists, with counts of two bytes in the byte order of each format, and an empty one.
  add(Syntax::Bjdata,
      "5b 7b 5501 76 5b2455 23 75 0300 010203 5501 77 5b246c 2355 01 01000000 7d 7b 5501 76 5b2464 2355 00 7d 5d");
  add(Syntax::Ubjson, "5b 7b 5501 76 5b2469 23 49 0003 010203 5501 77 5b2449 2355 01 0001 7d 5d");
  // An open map and an open array, a typed array of two dimensions, 16- and 32-bit lengths, a key that is a number.
  add(Syntax::Msgpack, "c101 a16b c1c3 01 02 c1c2 05 cc10 c100 ");
  add(Syntax::Msgpack, "92 c1d2 02 00000002 00000001 0000000100000002 dc0002 d90161 c403 010203");
  add(Syntax::Msgpack, "81 c0 de0001 cb 3ff0000000000000 c7 02 05 6162");
  add(Syntax::Msgpack, "93 d4 01 aa da0003 616263 dd00000001 c6 00000001 ff");
  return encoded;
}

// The splitter is asked again as each byte arrives, and must tell that the value has come with its last byte, never
// before it, whatever follows; and never ask for more bytes than the value still lacks.
TEST(BinarySplitter, TellsThatAValueHasComeWithItsLastByte) {
  for (const Encoded& input : corpus()) {
    const size_t length = input.bytes.size();
    ASSERT_EQ(read_length(input.syntax, input.bytes), length) << static_cast<int>(input.syntax);
    ByteBuffer followed(input.bytes.bytes());
    followed.append(input.bytes.bytes());
    BinarySplitter splitter(input.syntax, MAX_DEPTH);
    for (size_t arrived = 1; arrived < length; ++arrived) {
      const Bytes prefix = followed.bytes().first(arrived);
      ASSERT_FALSE(splitter.is_complete(prefix)) << static_cast<int>(input.syntax) << " at " << arrived << " of "
                                                 << length << ": " << as_text(input.bytes.bytes());
      EXPECT_LE(splitter.bytes_needed(prefix), length - arrived);
    }
    EXPECT_TRUE(splitter.is_complete(followed.bytes().first(length)));
    EXPECT_TRUE(splitter.is_complete(followed.bytes()));
  }
}

// A large part arrives in pieces, and each of its bytes is looked at once: the splitter moves past what it has passed.
TEST(BinarySplitter, AsksForTheRestOfALargePayload) {
  const ByteBuffer typed = from_hex("5b 2444 23 6c 00010000");
  BinarySplitter splitter(Syntax::Bjdata, MAX_DEPTH);
  EXPECT_FALSE(splitter.is_complete(typed.bytes()));
  EXPECT_EQ(splitter.bytes_needed(typed.bytes()), 0x100 * 8);
}

// What the splitter does not follow, the reader is left to tell as soon as it is there: errors, and forms whose end
// only the reader finds.
TEST(BinarySplitter, LeavesToTheReaderWhatItDoesNotFollow) {
  const std::pair<Syntax, const char*> cases[] = {
      {Syntax::Bjdata, "5b 55 01 3f"},             // an unknown marker
      {Syntax::Bjdata, "7b 5501 61 4e 55 01"},     // a no-op between a key and its value
      {Syntax::Bjdata, "5b 24 7b 5501 61 55 7d"},  // a structure of arrays
      {Syntax::Bjdata, "5b 24 53 23 5502"},        // a typed array of strings, which only UBJSON allows
      {Syntax::Bjdata, "5b 5b 2455 23 69 ff"},     // a negative count
      {Syntax::Ubjson, "5b 5b 2455 23 49 ff00"},   // the same in UBJSON's byte order
      {Syntax::Ubjson, "5b 24 5a 23 55 ff"},       // values that take no bytes
      {Syntax::Msgpack, "91 c1 05"},               // an unknown form
      {Syntax::Msgpack, "81 91 01"},               // a key that is an array
  };
  for (const auto& [syntax, hex] : cases) {
    const ByteBuffer bytes = from_hex(hex);
    EXPECT_TRUE(BinarySplitter(syntax, MAX_DEPTH).is_complete(bytes.bytes())) << hex;
  }
  // Near the reader's limit on depth, the splitter stops.
  const ByteBuffer deep = from_hex(std::string(200, '9') + "01");
  EXPECT_TRUE(BinarySplitter(Syntax::Msgpack, 10).is_complete(deep.bytes()));
  EXPECT_FALSE(BinarySplitter(Syntax::Msgpack, MAX_DEPTH).is_complete(deep.bytes()));
}

}  // namespace
}  // namespace zop
