/*
 * Decodes trees of JData annotations into typed arrays, strings and special numbers. The tables
 * compare JSON text, in which a failed decode appears as its message; where type and layout
 * matter, describe gives the element type, dimensions and bytes instead. Stored payloads are read
 * through five formats, then cut and altered to see that damage is survived. Later tests watch
 * what is shared with the input, what may be taken over from a caller that gives its buffers up,
 * and whether many nodes, failing nodes and very deep trees give the expected result.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/depth.h"
#include "support/json.h"
#include "vemk-codecs/base64.h"
#include "vemk-codecs/registry.h"
#include "vemk/api/read.h"
#include "vemk/api/write.h"
#include "vemk/jdata/jdata.h"
#include "vemk/value/ndarray.h"

namespace zop {
namespace {

Result<Value> decode(std::string_view json, const JdataDecodeOptions& options = {}) {
  return jdata_decode_tree(from_json(json), options);
}

std::string decoded_json(std::string_view json) { return to_json(decode(json)); }

/// What a typed array holds, in row-major order, and how it is typed.
std::string describe(const Value& value) {
  if (!value.is_ndarray()) return "not an array: " + to_json(value);
  // Bringing the elements into row-major order first makes two arrays with the same elements
  // compare equal whichever way they are stored.
  const NdArray rows = ndarray_to_order(value.ndarray(), false);
  std::string text = std::string(element_name(rows.element_type)) + (rows.complex ? " complex" : "") + " [";
  for (const uint64_t dim : rows.dims) text += std::to_string(dim) + " ";
  text += "]";
  for (const uint8_t byte : rows.bytes()) text += " " + std::to_string(byte);
  return text;
}

std::vector<Value> payload_cases() {
  std::ifstream file(std::string(ZOP_TESTS_DIR) + "/vemk/jdata/fixtures/payloads.json");
  std::stringstream text;
  text << file.rdbuf();
  const Value cases = from_json(text.str(), DOCUMENT_JSON);
  // The cases are copied out as values of their own, since the parsed document ends with this
  // function.
  return std::vector<Value>(cases.array().begin(), cases.array().end());
}

/// The annotation with its payload as a byte array, as binary formats carry it.
Value with_byte_payload(const Value& annotation) {
  // The entries are rebuilt in their old order, and just the base64 text is replaced, by a uint8
  // array of the bytes it encodes.
  ObjectMap entries;
  for (const Entry& entry : annotation.object()) {
    Value member = entry.value;
    if (entry.key.view() == "_ArrayZipData_") {
      member =
          value_from_ndarray(ndarray_vector(ElementType::Uint8, NdStorage(*base64_decode(as_bytes(member.text())))));
    }
    object_push_entry(entries, entry.key, std::move(member));
  }
  return entries;
}

TEST(JdataDecode, ReadsThePayloadsOfStockToolsInEveryFormat) {
  const std::vector<Value> cases = payload_cases();
  // A fixture file that is missing or cut down must not let the loops below pass without testing
  // anything.
  ASSERT_GT(cases.size(), 100u);
  for (const Value& item : cases) {
    const std::string label(item.object().get("label")->text());
    const Value& encoded = *item.object().get("encoded");
    // The expectation comes from decoding the plain form of the same array, so this test compares
    // two decoding paths with each other.
    const std::string expected = describe(*decode(to_json(*item.object().get("plain"))));
    ASSERT_FALSE(expected.starts_with("not")) << label;
    for (const DataFormat format :
         {DataFormat::Json, DataFormat::Yaml, DataFormat::Bjdata, DataFormat::Ubjson, DataFormat::Msgpack}) {
      const bool is_text = format == DataFormat::Json || format == DataFormat::Yaml;
      if (!is_text && item.object().get("text_only")) continue;
      // Text formats carry the payload as base64 and binary ones as bytes, so the two kinds are
      // given different trees. Cases marked text_only have no byte form to test and were skipped
      // above.
      const Result<ByteBuffer> bytes = write_value(is_text ? encoded : with_byte_payload(encoded), {.format = format});
      ASSERT_TRUE(bytes) << label << ": " << bytes.error().text();
      const Result<Value> back = read_value(bytes->bytes(), {.format = format, .decode_jdata = true});
      ASSERT_TRUE(back) << label << " in format " << static_cast<int>(format) << ": " << back.error().text();
      EXPECT_EQ(describe(*back), expected) << label << " in format " << static_cast<int>(format);
    }
  }
}

TEST(JdataDecode, DamagedPayloadsFailAndNeverCrash) {
  for (const Value& item : payload_cases()) {
    const Value& encoded = *item.object().get("encoded");
    const ByteBuffer payload = *base64_decode(as_bytes(encoded.object().get("_ArrayZipData_")->text()));
    // With fewer than two bytes the cuts at half and at size - 1 would keep nothing at all.
    if (payload.size() < 2 || item.object().get("text_only")) continue;
    const std::string label(item.object().get("label")->text());
    for (size_t cut : {size_t{1}, payload.size() / 2, payload.size() - 1}) {
      Value damaged = with_byte_payload(encoded);
      damaged.object().mutable_value(*object_find(damaged.object(), "_ArrayZipData_")) =
          value_from_ndarray(ndarray_vector(ElementType::Uint8, NdStorage(ByteBuffer(payload.bytes().first(cut)))));
      // The tree is damaged but the plain form is not, so this is still the right answer, and a
      // decode that succeeds must differ from it.
      const std::string plain = describe(*decode(to_json(*item.object().get("plain"))));
      const Result<Value> decoded = jdata_decode_tree(damaged);
      // Only a payload that says nothing of its size may lose its tail and still decode, to fewer elements.
      if (decoded) {
        EXPECT_NE(describe(*decoded), plain) << label << " cut at " << cut;
      }
    }
    // The step keeps the number of positions small for long payloads: 700 bytes are altered at 7
    // places, while anything shorter than 14 bytes is altered at each byte.
    for (size_t at = 0; at < payload.size(); at += std::max<size_t>(1, payload.size() / 7)) {
      ByteBuffer flipped(payload.bytes());
      // An XOR with a nonzero value is sure to change the byte.
      flipped[at] ^= 0x5A;
      Value damaged = with_byte_payload(encoded);
      damaged.object().mutable_value(*object_find(damaged.object(), "_ArrayZipData_")) =
          value_from_ndarray(ndarray_vector(ElementType::Uint8, NdStorage(std::move(flipped))));
      (void)jdata_decode_tree(damaged);
    }
  }
}

// The number cases fix the conversions. Without a type the elements are doubles, and nested data
// are flattened before the size applies. A range spreads its ends evenly, so 5 elements from 0 to
// 1 are 0.25 apart. 9007199254740993 is 2^53 + 1, which a double cannot hold, so int64 data must
// not pass through one. In _ArrayData_ the uint64 value -5 is clamped to 0, but an identity
// payload and a byte stream wrap modulo 256: 256 gives 0 and -1 gives 255.
TEST(JdataDecode, AnnotatedArrays) {
  // In the naming cases the prefixes x0x5F_ and x_ are accepted, and the exact name wins even if
  // it comes later. The string "true" does not make an array complex. Char codes are tried in
  // several readings: 55357 and 56832 are a surrogate pair and give one character, 195 and 169 are
  // the UTF-8 bytes of an accented e, 233 alone is that same letter as a code point, and -1
  // becomes the replacement character. Two-dimensional chars give one string per row.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2,3],"_ArrayData_":[1,2,3,4,5,6]})", "[[1,2,3],[4,5,6]]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2,3],"_ArrayOrder_":"F","_ArrayData_":[1,2,3,4,5,6]})",
       "[[1,3,5],[2,4,6]]"},
      {R"({"_ArrayType_":"int16","_ArrayData_":[[1,2],[3,4]]})", "[1,2,3,4]"},
      {R"({"_ArrayType_":"logical","_ArraySize_":[3],"_ArrayData_":[0,2,1]})", "[false,true,true]"},
      {R"({"_ArrayType_":"double","_ArraySize_":[5],"_ArrayShape_":"range","_ArrayData_":[0,1]})",
       "[0,0.25,0.5,0.75,1]"},
      {R"({"_ArraySize_":[4],"_ArrayData_":[[1,2],[3,[null,true]]]})", "[1,2,3,1]"},
      {R"({"_ArrayType_":"double","_ArraySize_":[2],"_ArrayData_":["_NaN_","-_Inf_"]})", "[NaN,-Infinity]"},
      {R"({"_ArrayType_":"int64","_ArraySize_":[1],"_ArrayData_":[9007199254740993]})", "[9007199254740993]"},
      {R"({"_ArrayType_":"uint64","_ArraySize_":[2],"_ArrayData_":[-5,18446744073709551615]})",
       "[0,18446744073709551615]"},
      // Numbers that arrive as big numbers are numbers wherever the annotation wants one.
      {R"({"_ArrayType_":"single","_ArraySize_":[3.0],"_ArrayData_":[1.0,2.50,1.25e-1]})", "[1,2.5,0.125]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayIsComplex_":"true","_ArrayData_":[7,8]})", "[7,8]"},
      {R"({"x0x5F_ArrayType_":"int8","x_ArraySize_":[1],"_ArrayData_":[-1]})", "[-1]"},
      {R"({"x_ArrayType_":"double","_ArraySize_":[1],"_ArrayData_":[1.5],"_ArrayType_":"int8"})", "[1]"},
      {R"({"_ArrayType_":"char","_ArraySize_":[2],"_ArrayData_":[72,105]})", R"("Hi")"},
      {R"({"_ArrayType_":"char","_ArraySize_":[2,2],"_ArrayData_":[72,105,79,107]})", R"(["Hi","Ok"])"},
      {R"({"_ArrayType_":"char","_ArraySize_":[2,2],"_ArrayOrder_":"c","_ArrayData_":[72,105,79,107]})",
       R"(["HO","ik"])"},
      {R"({"_ArrayType_":"char","_ArraySize_":[2],"_ArrayData_":[55357,56832]})", "\"\U0001F600\""},
      {R"({"_ArrayType_":"char","_ArraySize_":[2],"_ArrayData_":[195,169]})", "\"\u00E9\""},
      {R"({"_ArrayType_":"char","_ArraySize_":[1],"_ArrayData_":[233]})", "\"\u00E9\""},
      {R"({"_ArrayType_":"char","_ArraySize_":[1],"_ArrayData_":[-1]})", "\"\uFFFD\""},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"base64","_ArrayZipData_":"AQID"})", "[1,2,3]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"identity","_ArrayZipData_":[256,-1,3.9]})",
       "[0,255,3]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[4],"_ArrayShuffle_":2.9,"_ArrayZipType_":"identity",
           "_ArrayZipData_":[1,3,2,4]})",
       "[1,2,3,4]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayShuffle_":2,"_ArrayZipType_":"identity",
           "_ArrayZipData_":[1,3,2]})",
       "[1,3,2]"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayShuffle_":[],"_ArrayChunks_":[1],"_ArrayZipType_":"base64",
           "_ArrayZipData_":"AQI="})",
       "[1,2]"},
      // Declined objects stay objects, and what they hold is still decoded.
      {R"({"_ArrayType_":"double","_ArraySize_":[2]})", R"({"_ArrayType_":"double","_ArraySize_":[2]})"},
      {R"({"_ArrayType_":"double","_ArraySize_":[1],"_ArrayShape_":"diag","_ArrayData_":[1],"m":{"_ArraySize_":[1],"_ArrayData_":[2]}})",
       R"({"_ArrayType_":"double","_ArraySize_":[1],"_ArrayShape_":"diag","_ArrayData_":[1],"m":[2]})"},
      {R"({"_ByteStream_":"AQID"})", "[1,2,3]"},
      {R"({"x0x5F_ByteStream_":[1,256,-1]})", "[1,0,255]"},
      {R"({"_ByteStream_":null})", "[]"},
      {R"({"_ByteStream_":""})", "[]"},
      {R"({"_ByteStream_":"AQID","more":1})", R"({"_ByteStream_":"AQID","more":1})"},
      {R"({"_ByteStream_":{"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"zlib","_ArrayZipData_":"eJxjZAIAAAYABA=="}})",
       "[1,2]"},
      // Two gzip members, which the decode straight into the array leaves to the general one.
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"gzip","_ArrayZipData_":"H4sIAAAAAAACA2MEABvfBaUBAAAAH4sIAAAAAAACA2MCAKGODDwBAAAA"})",
       "[1,2]"},
      {R"(["_NaN_","_Inf_","+_Inf_","-_Inf_","_inf_"," _NaN_",{"_NaN_":1}])",
       R"([NaN,Infinity,Infinity,-Infinity,"_inf_"," _NaN_",{"_NaN_":1}])"},
  };
  // The shuffled cases undo a grouping by byte position. With a width of 2 the bytes 1,3,2,4 hold
  // the first bytes 1,3 and then the second bytes 2,4, which gives 1,2,3,4. Three bytes contain
  // one whole element, whose order does not change, and a rest that is kept as it is.
  for (const auto& [input, expected] : cases) EXPECT_EQ(decoded_json(input), expected) << input;
}

// Sizes are checked before a payload is trusted to fill an array. 4294967296 squared is 2^64,
// which would wrap to 0 in 64 bits, so the product must be checked for overflow. A billion doubles
// declare 8000000000 bytes, and that is refused by comparing it with what 100 bytes of zlib can
// expand to, before such a buffer is needed.
TEST(JdataDecode, MalformedAnnotations) {
  // A codec may yield fewer or more bytes than declared, and both must fail, also when the method
  // is one of a list such as zlib,identity, which takes another path to the same message. An
  // _ArrayZipType_ list with a non-string member counts as no type at all. Faults found by a codec
  // itself keep that codec's message, without the jdata prefix.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"_ArrayType_":"float128","_ArraySize_":[1],"_ArrayData_":[1]})", "jdata: an unknown _ArrayType_ 'float128'"},
      {R"({"_ArrayType_":5,"_ArraySize_":[1],"_ArrayData_":[1]})", "jdata: an unknown _ArrayType_ ''"},
      {R"({"_ArraySize_":[2.5],"_ArrayData_":[1]})", "jdata: _ArraySize_ must hold nonnegative integers"},
      {R"({"_ArraySize_":[-1],"_ArrayData_":[1]})", "jdata: _ArraySize_ must hold nonnegative integers"},
      {R"({"_ArraySize_":[4294967296,4294967296],"_ArrayData_":[1]})", "jdata: array dimensions are too large"},
      {R"({"_ArraySize_":[3],"_ArrayData_":[1,2]})", "jdata: array data have the wrong number of elements"},
      {R"({"_ArraySize_":[1],"_ArrayData_":["nan"]})", "jdata: a non-numeric string in array data"},
      {R"({"_ArraySize_":[1],"_ArrayData_":[{},1]})", "jdata: array data must be numbers"},
      {R"({"_ArraySize_":[1],"_ArrayData_":[1],"_ArrayShape_":"range"})", "jdata: a range needs a start and an end"},
      {R"({"_ArraySize_":[1],"_ArrayZipType_":["zlib",7],"_ArrayZipData_":"AA=="})",
       "jdata: _ArrayZipData_ without _ArrayZipType_"},
      {R"({"_ArraySize_":[1],"_ArrayShuffle_":-1,"_ArrayZipType_":"zlib","_ArrayZipData_":"AA=="})",
       "jdata: bit-wise shuffled payloads (_ArrayShuffle_ < 0) are not supported"},
      {R"({"_ArraySize_":[1000000000],"_ArrayZipType_":"zlib","_ArrayZipData_":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})",
       "jdata: a compressed array declares 8000000000 bytes, more than its 100-byte zlib payload can hold"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"zlib","_ArrayZipData_":"eJxjBAAAAgAC"})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"zlib,identity","_ArrayZipData_":"eJxjBAAAAgAC"})",
       "jdata: a compressed array has the wrong size"},
      // gzip of one byte, of two with a damaged checksum, and of three.
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"gzip","_ArrayZipData_":"H4sIAAAAAAACA2MEABvfBaUBAAAA"})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"gzip","_ArrayZipData_":"H4sIAAAAAAACA2NkAgCTQsy2AgAAAA=="})",
       "the gzip checksum or size does not match"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"gzip","_ArrayZipData_":"H4sIAAAAAAACA2NkYgYAHYC8VQMAAAA="})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"lz4","_ArrayZipData_":"AA=="})",
       "jdata: a compressed array has the wrong size or is damaged"},
      // Label streams of four, two and 2^20 sevens, and one whose header has a dim0 of 0.
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"labelac","_ArrayZipData_":"AQEEAQQBBw=="})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"labelac","_ArrayZipData_":"AQECAQIBBw=="})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"labelac","_ArrayZipData_":"AQGAgEABgIBAAQc="})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"identity,labelac","_ArrayZipData_":"AQEEAQQBBw=="})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"labelac","_ArrayZipData_":"AQEAAQQBBw=="})",
       "labelac: a malformed header"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"slabelac","_ArrayZipData_":"AgEEAQQBBw=="})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayZipType_":"slabelac","_ArrayZipData_":"AQEEAQQBBw=="})",
       "slabelac: not a version-2 stream"},
      {R"({"_ArrayType_":"int32","_ArraySize_":[3],"_ArrayZipType_":"labelac","_ArrayZipData_":"AQQEAQQBBwAAAA=="})",
       "jdata: a compressed array has the wrong size"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"zlib","_ArrayZipData_":"AAAA"})",
       "not a zlib stream"},
      {R"({"_ArrayType_":"uint8","_ArraySize_":[2],"_ArrayZipType_":"snappy","_ArrayZipData_":"AAAA"})",
       "unknown compression method 'snappy'"},
      {R"({"_ArrayType_":"char","_ArraySize_":[3],"_ArrayData_":[1,2]})",
       "jdata: char data have the wrong number of elements"},
      {R"({"_ArrayType_":"char","_ArraySize_":[2,2,2],"_ArrayData_":[1,2,3,4,5,6,7,8]})",
       "jdata: char arrays of more than two dimensions are not supported"},
      {R"({"_ArrayZipSize_":[1],"_ArrayZipType_":"zlib","_ArrayType_":"uint8","_ArrayZipData_":"eJxjBAAAAgAC"})",
       "an N-D array needs at least one dimension"},
      {R"({"_ByteStream_":"AQI"})", "base64: the encoded length is not a multiple of 4"},
  };
  // A decode that wrongly succeeds shows up as well, because its JSON then differs from the
  // expected message.
  for (const auto& [input, expected] : cases) EXPECT_EQ(decoded_json(input), expected) << input;
}

TEST(JdataDecode, SharesWhatItLeavesAlone) {
  const Value input = from_json(R"({"a":[1,{"b":"x"}],"c":{"_ArraySize_":[1],"_ArrayData_":[1]},"d":[2]})");
  const Value output = *jdata_decode_tree(input);
  // Equal addresses show that a subtree without annotations is shared and not rebuilt, even when a
  // sibling next to it changes.
  EXPECT_EQ(output.object()[0].value.array().data(), input.object()[0].value.array().data());
  EXPECT_EQ(output.object()[2].value.array().data(), input.object()[2].value.array().data());
  // The decode must leave its input as it was: the annotation is still an object here, although
  // the output holds an array in its place.
  EXPECT_TRUE(input.object()[1].value.is_object());
  // The string _Inf lacks the closing underscore of a special number, so nothing changes and the
  // root itself is shared.
  const Value plain = from_json(R"({"a":[1,{"b":"_Inf"}]})");
  EXPECT_EQ(jdata_decode_tree(plain)->object().data(), plain.object().data());
}

TEST(JdataDecode, TakesTheBytesThatItsCallerGivesUp) {
  const auto vector = [](ElementType type, size_t count) {
    ByteBuffer bytes;
    // Multiples of 7 give neighbouring bytes different values, so elements that end up in the
    // wrong place would show.
    for (size_t i = 0; i < count * element_width(type); ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
    return value_from_ndarray(ndarray_vector(type, std::move(bytes)));
  };
  const auto annotated = [](std::string_view type, Value data) {
    return Value(
        ObjectMap{{"_ArrayType_", String(type)}, {"_ArraySize_", from_json("[2,3,4]")}, {"_ArrayData_", data}});
  };
  for (const size_t nodes : {1, 3}) {
    Value taken = vector(ElementType::Uint16, 24);
    Value cast = vector(ElementType::Int8, 24);
    Value plain = vector(ElementType::Uint8, 5);
    Value other = vector(ElementType::Uint16, 24);
    NdArray* const lent[] = {&taken.mutable_ndarray(), &cast.mutable_ndarray(), &plain.mutable_ndarray(),
                             &other.mutable_ndarray()};
    const uint8_t* const taken_bytes = taken.ndarray().bytes().data();
    Array tree{annotated("uint16", taken), plain};
    // The longer tree adds one array whose declared type differs from that of its data and one
    // more whose type matches.
    if (nodes == 3) tree.append(std::array{annotated("int16", cast), annotated("uint16", other)});
    // This must come before the tree is moved away below. It also decodes while the buffers are
    // still shared, so it gives the result without any taking over.
    const std::string expected = to_json(jdata_decode_tree(tree));
    // The caller lets go of its own handles, which leaves the tree as the holder of the buffers.
    // While a handle remained, reusing a buffer could change data that are still in use.
    taken = cast = plain = other = Value();
    const Result<Value> decoded = jdata_decode_taking(std::move(tree), lent);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(to_json(decoded), expected);
    // The same address means that the declared type matched and the bytes became the result
    // without a copy.
    EXPECT_EQ(decoded->array()[0].ndarray().bytes().data(), taken_bytes);
    // A plain array that belongs to no annotation must come through whole, though it was lent as
    // well.
    EXPECT_EQ(decoded->array()[1].ndarray().bytes().size(), 5u);
  }
}

// A large payload that the caller gives up may have its pages given back while it is decoded; the array must not
// lose a byte of it, nor may a damaged one be told otherwise than before.
TEST(JdataDecode, DecodesALargePayloadThatItsCallerGivesUp) {
  // Noise, so that the payload is as large as the array, and large enough to lie in a mapping.
  constexpr size_t SIZE = 5 * MIB + 12345;
  ByteBuffer bytes;
  uint64_t state = 88172645463325252;
  for (size_t i = 0; i < SIZE; ++i) {
    // This is a xorshift generator. Its state must not start at zero, from which it would never
    // move.
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    bytes.push_back(static_cast<uint8_t>(state));
  }
  for (const std::string_view method : {"zstd", "gzip", "zlib"}) {
    for (const bool damaged : {false, true}) {
      ByteBuffer packed = *compress(method, bytes.bytes(), 1);
      // One bit in the middle is flipped, so that a good part of the payload has been consumed
      // when the damage is met.
      if (damaged) packed[packed.size() / 2] ^= 0x40;
      Value payload = value_from_ndarray(ndarray_vector(ElementType::Uint8, std::move(packed)));
      NdArray* const lent[] = {&payload.mutable_ndarray()};
      Value tree(ObjectMap{{"_ArrayType_", String("uint8")},
                           {"_ArraySize_", Value::from_u64(SIZE)},
                           {"_ArrayZipType_", String(method)},
                           {"_ArrayZipData_", payload}});
      // The tree is consumed below, so the outcome for damaged data is recorded first. Sound data
      // need no such text, as they are compared with the original bytes.
      const std::string expected = damaged ? to_json(jdata_decode_tree(tree)) : "";
      payload = Value();
      const Result<Value> decoded = jdata_decode_taking(std::move(tree), lent);
      if (damaged) {
        EXPECT_EQ(to_json(decoded), expected) << method;
      } else {
        ASSERT_TRUE(decoded) << method;
        EXPECT_TRUE(std::ranges::equal(decoded->ndarray().bytes(), bytes.bytes())) << method;
      }
    }
  }
}

// The column-major input stands for the rows 1,3,5 and 2,4,6. An output order of 1 rewrites it by
// rows, so the second byte is 3; an order of 2 goes back to columns, where it is 2. The dimensions
// and the elements stay the same, which the equal descriptions confirm.
TEST(JdataDecode, AppliesTheOutputOrder) {
  const Value columns =
      *decode(R"({"_ArrayType_":"uint8","_ArraySize_":[2,3],"_ArrayOrder_":"F","_ArrayData_":[1,2,3,4,5,6]})");
  const Value rows = *jdata_decode_tree(columns, {.output_order = 1});
  EXPECT_FALSE(rows.ndarray().column_major);
  EXPECT_EQ(describe(rows), describe(columns));
  EXPECT_EQ(rows.ndarray().bytes()[1], 3);
  const Value back = *jdata_decode_tree(rows, {.output_order = 2});
  EXPECT_TRUE(back.ndarray().column_major);
  EXPECT_EQ(back.ndarray().bytes()[1], 2);
}

TEST(JdataDecode, TheParallelPassGivesWhatTheSerialWalkGives) {
  // Enumerated arrays hold nodes of their own, and a declined node is walked like any object.
  std::string tree = "[";
  for (int i = 0; i < 40; ++i) {
    // The values are codes into the key list, counted from one, and 0 stands for null. The third
    // code is i % 3, so it runs through null, a and b.
    tree += R"({"_EnumKey_":["a","b"],"_EnumValue_":{"_ArrayType_":"uint8","_ArraySize_":[3],"_ArrayData_":[1,2,)" +
            std::to_string(i % 3) + "]}},";
    // This enumeration has no usable codes and stays an object, but the array in its member n must
    // still be decoded. The node with the shape diag below tests the same for an array.
    tree += R"({"_EnumKey_":["a"],"_EnumValue_":"no codes","n":{"_ArraySize_":[1],"_ArrayData_":[)" +
            std::to_string(i) + "]}},";
    tree += R"({"_ArraySize_":[1],"_ArrayShape_":"diag","_ArrayData_":[0],"n":{"_ArraySize_":[1],"_ArrayData_":[)" +
            std::to_string(-i) + "]}},";
  }
  tree += R"({"_ArraySize_":[2],"_ArrayData_":[7,8]}])";
  const std::string decoded = decoded_json(tree);
  // The expected text is built with the same loop, so the index i in each group also reveals
  // results that were put back in the wrong order.
  std::string expected = "[";
  const char* third[] = {"null", R"("a")", R"("b")"};
  for (int i = 0; i < 40; ++i) {
    expected += R"(["a","b",)" + std::string(third[i % 3]) + "],";
    expected += R"({"_EnumKey_":["a"],"_EnumValue_":"no codes","n":[)" + std::to_string(i) + "]},";
    expected += R"({"_ArraySize_":[1],"_ArrayShape_":"diag","_ArrayData_":[0],"n":[)" + std::to_string(-i) + "]},";
  }
  expected += "[7,8]]";
  EXPECT_EQ(decoded, expected);
}

// A lone failing node reports its own cause. As soon as there is a second node the message is a
// general one, whichever node failed, so callers cannot count on the detail.
TEST(JdataDecode, ANodeThatFailsAmongOthersFailsThePass) {
  const std::string bad = R"({"_ArrayType_":"float128","_ArraySize_":[1],"_ArrayData_":[1]})";
  EXPECT_EQ(decoded_json("[" + bad + "]"), "jdata: an unknown _ArrayType_ 'float128'");
  EXPECT_EQ(decoded_json(R"([{"_ArraySize_":[1],"_ArrayData_":[1]},)" + bad + "]"),
            "jdata: an array could not be decoded");
}

TEST(JdataDecode, DeepTreesNeedNoDeepStack) {
  ZOP_DEEP_TEST();
  std::string deep;
  // Each turn adds an object and a list, so the tree has 400,000 levels above the array, and the
  // parser's depth limit has to be lifted for it.
  for (int i = 0; i < 200000; ++i) deep += R"({"a":[)";
  deep += R"({"_ArraySize_":[1],"_ArrayData_":[[[[1]]]]})";
  for (int i = 0; i < 200000; ++i) deep += "]}";
  const Result<Value> decoded = jdata_decode_tree(from_json(deep, {.max_depth = UINT64_MAX}));
  ASSERT_TRUE(decoded);
  // The way down is a loop for the same reason: a helper that recursed would need the deep stack
  // itself.
  const Value* at = &*decoded;
  while (at->is_object()) at = &at->object()[0].value.array()[0];
  // The missing type defaults to double, and 1.0 is 0x3FF0000000000000, whose little-endian bytes
  // end in 240 and 63.
  EXPECT_EQ(describe(*at), "double [1 ] 0 0 0 0 0 0 240 63");
}

}  // namespace
}  // namespace zop
