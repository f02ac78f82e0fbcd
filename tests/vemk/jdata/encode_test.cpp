/*
 * Checks how typed arrays, repeated strings and whole value trees become JData annotation objects,
 * by comparing exact JSON text or by decompressing payloads and comparing bytes. Small builders
 * make the input arrays, and lookup helpers pull single members out of the result. The tests go
 * from choosing which arrays to encode, through payload layout, codecs, shuffling and chunks, to
 * string enumeration and the tree walks that combine these steps. Expected failures are matched on
 * their message text, which works because to_json also accepts a result that holds an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/json.h"
#include "support/typed_arrays.h"
#include "vemk-codecs/registry.h"
#include "vemk-codecs/shuffle.h"
#include "vemk/jdata/encode.h"
#include "vemk/value/ndops.h"

namespace zop {
namespace {

// Default options write uncompressed `_ArrayData_` payloads and have N-D and logical encoding
// switched on, as the selection test shows by turning both off.
const JdataEncodeOptions PLAIN{};
// Leaves the compression threshold at its default, which the tests below pin at 300: an array of
// 300 elements stays plain and one of 301 is compressed.
const JdataEncodeOptions ZLIB{.codec_list = "zlib"};

// Fills the buffer in storage order whatever `layout` says, so a column-major array holds the same
// bytes as a row-major one and differs only in which element each position means. An extent of
// zero gives an empty buffer.
Value doubles(Dims dims, NdLayout layout = {}) {
  uint64_t count = 1;
  for (const uint64_t extent : dims) count *= extent;
  ByteBuffer bytes;
  // The values cycle through 0.5 to 6.5, so position 7 holds 0.5 again. All are exact in binary
  // and print as short decimals in the expected JSON.
  for (uint64_t i = 0; i < count; ++i) bytes.append_le(static_cast<double>(i % 7) + 0.5);
  return value_from_ndarray(
      ndarray_new_checked(ElementType::Double, std::move(dims), std::move(bytes), layout).value());
}

std::string annotate(const Value& array, const JdataEncodeOptions& options = PLAIN) {
  // The result is passed on unopened, so a failed encoding appears as its message in the
  // comparison instead of ending the test at `.value()`.
  return to_json(encode_array_annotation(options, array));
}

const Value& member(const Value& object, std::string_view key) {
  // Static, so that the reference returned for an absent key stays valid. An absent member
  // therefore reads as Null, which is how a test checks that one was not written. A found member
  // still lives only as long as `object`.
  static const Value none;
  const Value* found = object.object().get(key);
  return found ? *found : none;
}

// The result is a view, so the array behind `bytes` has to outlive the comparison that uses it.
std::string_view text_of(Bytes bytes) { return as_text(bytes); }

/// The payload bytes of a compressed annotation, decompressed by `method`.
ByteBuffer unpacked(const Value& annotation, std::string_view method) {
  // Works only for binary payloads, since it reads the member as a typed array. Text payloads go
  // through a base64 decompress first.
  return decompress(method, member(annotation, "_ArrayZipData_").ndarray().bytes()).value();
}

// Plain char arrays are passed over even when forced, while complex ones are selected even with
// the other switches off. With a codec, size decides: 20 x 15 = 300 elements is not enough, 301
// is. Two dimensions alone do not select an array, but three do under the defaults. An empty array
// is selected only by `force` here.
TEST(JdataEncode, SelectsArraysByTheNodeRule) {
  const Value chars = typed_array<uint8_t>(ElementType::Char, {2}, {'a', 'b'});
  const Value complex_chars = typed_array<uint8_t>(ElementType::Char, {1}, {'a', 'b'}, {.complex = true});
  const Value cube = doubles({2, 2, 2});
  const Value logical = typed_array<uint8_t>(ElementType::Logical, {2}, {1, 0});
  const JdataEncodeOptions forced{.force = true};
  const JdataEncodeOptions none{.encode_ndim = false, .encode_logical = false};
  const Value just_below = doubles({20, 15});
  const Value above = doubles({301});
  const Value empty = doubles({0, 400});
  for (const auto& [options, array, selected] : {
           std::tuple(&forced, &chars, false),
           {&forced, &complex_chars, true},
           {&none, &complex_chars, true},
           {&none, &cube, false},
           {&PLAIN, &cube, true},
           {&PLAIN, &logical, true},
           {&none, &logical, false},
           {&ZLIB, &just_below, false},
           {&ZLIB, &above, true},
           {&ZLIB, &empty, false},
           {&forced, &empty, true},
       }) {
    // Printing the array identifies the failing row of the table.
    EXPECT_EQ(node_needs_jdata_encoding(*options, array->ndarray()), selected) << to_json(*array);
  }
}

TEST(JdataEncode, WritesPlainPayloadsInRowMajorOrder) {
  EXPECT_EQ(annotate(doubles({2, 3})),
            R"({"_ArrayType_":"double","_ArraySize_":[2,3],"_ArrayData_":[0.5,1.5,2.5,3.5,4.5,5.5]})");
  const Value bytes = encode_array_annotation(PLAIN, typed_array<uint8_t>(ElementType::Byte, {2}, {1, 2})).value();
  EXPECT_EQ(to_json(bytes), R"({"_ArrayType_":"byte","_ArraySize_":[2],"_ArrayData_":[1,2]})");
  // The byte type survives only as the `_ArrayType_` name; the payload itself is relabelled as
  // uint8.
  EXPECT_EQ(member(bytes, "_ArrayData_").ndarray().element_type, ElementType::Uint8);
  EXPECT_EQ(member(bytes, "_ArraySize_").ndarray().element_type, ElementType::Uint8);
  EXPECT_EQ(annotate(typed_array<uint8_t>(ElementType::Logical, {2}, {1, 0})),
            R"({"_ArrayType_":"logical","_ArraySize_":[2],"_ArrayData_":[1,0]})");
  // Sizes use the smallest unsigned type that holds the largest extent: 256 no longer fits in
  // uint8, so the whole size array becomes uint16.
  const Value tall = encode_array_annotation(PLAIN, doubles({256, 2})).value();
  EXPECT_EQ(member(tall, "_ArraySize_").ndarray().element_type, ElementType::Uint16);

  // Stored column by column: 0.5 2.5 4.5 in the first row.
  const Value by_columns = doubles({3, 2}, {.column_major = true});
  // Without `keep_column_major` the payload is reordered. Row r, column c sits at stored position
  // r + 3c, so rows are read from positions 0, 3, 1, 4, 2, 5.
  EXPECT_EQ(annotate(by_columns),
            R"({"_ArrayType_":"double","_ArraySize_":[3,2],"_ArrayData_":[0.5,3.5,1.5,4.5,2.5,5.5]})");
  // Keeping the stored order avoids the reordering, but a reader then needs the `_ArrayOrder_`
  // member to place the elements.
  EXPECT_EQ(
      annotate(by_columns, {.keep_column_major = true}),
      R"({"_ArrayType_":"double","_ArraySize_":[3,2],"_ArrayOrder_":"c","_ArrayData_":[0.5,1.5,2.5,3.5,4.5,5.5]})");
  // With a single row both orders give the same sequence, so no `_ArrayOrder_` is written even
  // though column-major order was asked for.
  EXPECT_EQ(annotate(doubles({1, 3}, {.column_major = true}), {.keep_column_major = true}),
            R"({"_ArrayType_":"double","_ArraySize_":[1,3],"_ArrayData_":[0.5,1.5,2.5]})");
}

TEST(JdataEncode, SplitsComplexArraysIntoPlanes) {
  // Complex input is interleaved as real, imaginary pairs, so dims of {3} take six floats.
  const Value array = typed_array<float>(ElementType::Single, {3}, {1, -1, 2, -2, 3, -3}, {.complex = true});
  EXPECT_EQ(annotate(array),
            R"({"_ArrayType_":"single","_ArraySize_":[3],"_ArrayIsComplex_":true,"_ArrayData_":[[1,2,3],[-1,-2,-3]]})");
  // Three elements exceed the threshold of 2, so this small array takes the compressed path.
  // `_ArrayZipSize_` then describes the payload, two planes of three, and not the array's own
  // dims.
  const Value packed = encode_array_annotation({.codec_list = "zlib", .zip_threshold = 2}, array).value();
  EXPECT_EQ(to_json(member(packed, "_ArrayZipSize_")), "[2,3]");
  const ByteBuffer planes = unpacked(packed, "zlib");
  const float expected[] = {1, 2, 3, -1, -2, -3};
  // Has to stop the test on a mismatch, because the memcmp below reads `sizeof expected` bytes
  // from the buffer.
  ASSERT_EQ(planes.size(), sizeof expected);
  EXPECT_EQ(std::memcmp(planes.data(), expected, sizeof expected), 0);
}

// JSON has no literals for NaN or infinity. Replacing them with strings means the payload can no
// longer be a typed array, so it happens only when `nonfinite_strings` is set.
TEST(JdataEncode, SpellsNonFiniteNumbersForJsonText) {
  const Value array = typed_array<double>(ElementType::Double, {3}, {NAN, INFINITY, -INFINITY});
  EXPECT_EQ(annotate(array, {.text_payload = true, .nonfinite_strings = true}),
            R"({"_ArrayType_":"double","_ArraySize_":[3],"_ArrayData_":["_NaN_","_Inf_","-_Inf_"]})");
  // Text payloads alone, as YAML has them, keep the typed array.
  for (const JdataEncodeOptions& options : {PLAIN, JdataEncodeOptions{.text_payload = true}}) {
    EXPECT_TRUE(member(encode_array_annotation(options, array).value(), "_ArrayData_").is_ndarray());
  }
}

TEST(JdataEncode, CompressesAboveTheThreshold) {
  // The threshold is exclusive: exactly 300 elements still give a plain payload.
  EXPECT_TRUE(member(encode_array_annotation(ZLIB, doubles({300})).value(), "_ArrayData_").is_ndarray());
  const Value packed = encode_array_annotation(ZLIB, doubles({301})).value();
  EXPECT_EQ(to_json(member(packed, "_ArrayZipType_")), R"("zlib")");
  // A one-dimensional payload is recorded as a single row, hence [1,301] and not [301].
  EXPECT_EQ(to_json(member(packed, "_ArrayZipSize_")), "[1,301]");
  const ByteBuffer bytes = unpacked(packed, "zlib");
  EXPECT_EQ(bytes.text(), text_of(doubles({301}).ndarray().bytes()));

  // Text output adds a base64 layer on top of the codec without naming it in the list, so a reader
  // undoes base64 first and zlib second.
  const Value text = encode_array_annotation({.codec_list = "zlib", .text_payload = true}, doubles({301})).value();
  const ByteBuffer from_text = decompress("base64", as_bytes(member(text, "_ArrayZipData_").text())).value();
  EXPECT_EQ(decompress("zlib", from_text).value().text(), bytes.text());
}

// The last name in the list is applied first, so decoding goes through the list from front to
// back.
TEST(JdataEncode, AppliesTheMethodListFromTheBack) {
  const Value array = doubles({400});
  // Here base64 is already the outermost layer, so `text_payload` adds no second one: a single
  // base64 pass gives back the zlib stream.
  const Value outer_base64 =
      encode_array_annotation({.codec_list = "base64,zlib", .text_payload = true}, array).value();
  EXPECT_EQ(to_json(member(outer_base64, "_ArrayZipType_")), R"(["base64","zlib"])");
  const ByteBuffer deflated = decompress("base64", as_bytes(member(outer_base64, "_ArrayZipData_").text())).value();
  EXPECT_EQ(decompress("zlib", deflated).value().text(), text_of(array.ndarray().bytes()));

  // The reverse order compresses the base64 text, so the stored payload is binary and zlib has to
  // be undone first.
  const Value inner_base64 = encode_array_annotation({.codec_list = "zlib,base64"}, array).value();
  const ByteBuffer text = unpacked(inner_base64, "zlib");
  EXPECT_EQ(decompress("base64", text).value().text(), text_of(array.ndarray().bytes()));

  // In this list zlib would run first and hand labelac a compressed stream instead of array
  // elements, so the encoder refuses it.
  EXPECT_EQ(to_json(encode_array_annotation({.codec_list = "labelac,zlib"}, array)),
            "jdata: labelac and slabelac can only be the first codec applied (the last in the list)");
  // A trailing comma is not ignored; it yields an empty method name, which fails the lookup.
  EXPECT_EQ(to_json(encode_array_annotation({.codec_list = "zlib,"}, array)), "unknown compression method ''");
  EXPECT_TRUE(last_codec_is_labelac("zlib,slabelac"));
  EXPECT_FALSE(last_codec_is_labelac("labelac,zlib"));
  EXPECT_FALSE(last_codec_is_labelac(""));
}

TEST(JdataEncode, ShufflesBeforeCompressing) {
  const Value array = doubles({400});
  // A width of -1 takes the element size, and the annotation records the width actually used, 8
  // for doubles, so that a reader can reverse the shuffle.
  const Value shuffled = encode_array_annotation({.codec_list = "zlib", .shuffle_width = -1}, array).value();
  EXPECT_EQ(to_json(member(shuffled, "_ArrayShuffle_")), "8");
  const ByteBuffer planes = unpacked(shuffled, "zlib");
  // The output buffer must already have its full size, 400 x 8 = 3200 bytes, before `shuffle`
  // writes into it.
  ByteBuffer expected = ByteBuffer::zeroed(planes.size());
  shuffle(array.ndarray().bytes(), expected, 400, 8);
  EXPECT_EQ(planes.text(), expected.text());

  // The label codecs see the elements as they are.
  const Value coded = encode_array_annotation({.codec_list = "labelac", .shuffle_width = -1},
                                              value_from_ndarray(ndarray_zeroed(ElementType::Uint16, {20, 20}).value()))
                          .value();
  // The missing member is the evidence that shuffling was skipped: an all-zero payload has the
  // same bytes shuffled or not. The 400 uint16 elements come back as 800 bytes.
  EXPECT_EQ(member(coded, "_ArrayShuffle_").kind(), ValueKind::Null);
  EXPECT_EQ(unpacked(coded, "labelac").text(), std::string(800, '\0'));
}

// An empty shape means no chunking, which is the answer for one-dimensional arrays of even 800 MB
// and for 512 x 511 doubles, just under 2 MiB. The chosen shapes all come to 256 KiB: 256 x 256 x
// 4, 2 x 131072 x 1, 4 x 128 x 128 x 4 and 32 x 32 x 32 x 8 bytes. Short leading extents are kept
// whole.
TEST(JdataEncode, ChoosesChunkShapesBySize) {
  for (const auto& [dims, width, shape] : {
           std::tuple(Dims{100'000'000}, 8, Dims{}),
           {Dims{512, 511}, 8, Dims{}},
           {Dims{1024, 1024}, 4, Dims{256, 256}},
           {Dims{2, 4'000'000}, 1, Dims{2, 131072}},
           {Dims{4, 1000, 1000}, 4, Dims{4, 128, 128}},
           {Dims{100, 100, 100}, 8, Dims{32, 32, 32}},
       }) {
    EXPECT_EQ(auto_chunk_shape(dims, width), shape) << to_json(smallest_uint_array(dims));
  }
}

/// Each chunk entry of `annotation`, decompressed, in chunk order.
std::vector<std::string> chunk_payloads(const Value& annotation, std::string_view method) {
  std::vector<std::string> chunks;
  for (const Value& entry : member(annotation, "_ArrayZipData_").array()) {
    // Expects a typed array in each entry, so it cannot be used on annotations written with
    // `uniform_chunks`, where an entry may be a bare number.
    chunks.emplace_back(decompress(method, entry.ndarray().bytes()).value().text());
  }
  return chunks;
}

std::string doubles_text(std::initializer_list<double> values) {
  std::string text;
  // Copies the in-memory bytes of each double, which equal the little-endian bytes written by
  // `doubles` on a little-endian machine.
  for (const double value : values) text.append(reinterpret_cast<const char*>(&value), sizeof value);
  return text;
}

TEST(JdataEncode, CutsPayloadsIntoChunks) {
  // 0.5 1.5 2.5 / 3.5 4.5 5.5 / 6.5 0.5 1.5 / 2.5 3.5 4.5
  const Value array = doubles({4, 3});
  // A threshold of 0 lets an array of 12 elements be compressed, which chunking needs here.
  const JdataEncodeOptions blocks{.codec_list = "zlib", .chunk_shape = {3, 2}, .zip_threshold = 0};
  const Value chunked = encode_array_annotation(blocks, array).value();
  EXPECT_EQ(to_json(member(chunked, "_ArrayChunks_")), "[3,2]");
  // Chunks follow the row-major order of the block grid, and elements are row-major within each
  // chunk. Blocks at the edges are cut short, not padded: 4 x 3 in blocks of 3 x 2 gives 6, 3, 2
  // and 1 elements.
  EXPECT_EQ(chunk_payloads(chunked, "zlib"),
            (std::vector{doubles_text({0.5, 1.5, 3.5, 4.5, 6.5, 0.5}), doubles_text({2.5, 5.5, 1.5}),
                         doubles_text({2.5, 3.5}), doubles_text({4.5})}));

  // A shape with fewer dimensions than the array cuts the flattened row-major payload into runs:
  // 12 elements in fives give 5, 5 and 2, crossing row boundaries.
  const Value runs =
      encode_array_annotation({.codec_list = "zlib", .chunk_shape = {5}, .zip_threshold = 0}, array).value();
  EXPECT_EQ(to_json(member(runs, "_ArrayChunks_")), "[5]");
  EXPECT_EQ(chunk_payloads(runs, "zlib"),
            (std::vector{doubles_text({0.5, 1.5, 2.5, 3.5, 4.5}), doubles_text({5.5, 6.5, 0.5, 1.5, 2.5}),
                         doubles_text({3.5, 4.5})}));

  // Extents larger than the array are clamped, and the clamped shape is what gets recorded.
  const Value whole =
      encode_array_annotation({.codec_list = "zlib", .chunk_shape = {1000, 50}, .zip_threshold = 0}, array).value();
  EXPECT_EQ(to_json(member(whole, "_ArrayChunks_")), "[4,3]");
  EXPECT_EQ(chunk_payloads(whole, "zlib"), std::vector{std::string(text_of(array.ndarray().bytes()))});

  const Value indexed = encode_array_annotation(
                            {.codec_list = "zlib", .chunk_shape = {2}, .zip_threshold = 0, .chunk_index = true}, array)
                            .value();
  // Twelve elements in runs of two make six chunks, and the index has one entry more than there
  // are chunks.
  EXPECT_EQ(member(indexed, "_ArrayChunkIndex_").ndarray().dims, Dims{7});

  // A zero extent is rejected in any position, as it could never cover the array. More chunk
  // dimensions than array dimensions is an error too, unlike fewer.
  for (const auto& [shape, message] : {std::pair(Dims{0}, "jdata: chunks hold a zero"),
                                       {Dims{2, 0}, "jdata: chunks hold a zero"},
                                       {Dims{2, 2, 2}, "jdata: chunks have more dimensions than the array"}}) {
    EXPECT_EQ(to_json(encode_array_annotation({.codec_list = "zlib", .chunk_shape = shape, .zip_threshold = 0}, array)),
              message);
  }
}

// With `uniform_chunks`, a chunk whose elements are all the same is stored as that one number in
// place of a compressed payload. Runs of two elements keep each case readable.
TEST(JdataEncode, WritesUniformChunksAsNumbers) {
  const JdataEncodeOptions options{
      .codec_list = "zlib", .chunk_shape = {2}, .zip_threshold = 0, .uniform_chunks = true};
  // Summarises the entries in chunk order, with "packed" for a compressed chunk and the JSON
  // number for a uniform one.
  const auto entries = [&](const Value& array) {
    const Value annotation = encode_array_annotation(options, array).value();
    std::string kinds;
    for (const Value& entry : member(annotation, "_ArrayZipData_").array()) {
      kinds += entry.is_ndarray() ? "packed" : to_json(entry);
      kinds += " ";
    }
    return kinds;
  };
  EXPECT_EQ(entries(typed_array<int16_t>(ElementType::Int16, {4}, {0, 0, 7, 8})), "0 packed ");
  // Two NaNs count as equal here although NaN != NaN, so plain `==` on the elements would not give
  // this result.
  EXPECT_EQ(entries(typed_array<double>(ElementType::Double, {4}, {1.5, 1.5, NAN, NAN})), "1.5 NaN ");
  EXPECT_EQ(entries(typed_array<double>(ElementType::Double, {2}, {-0.0, -0.0})), "-0 ");
  EXPECT_EQ(entries(typed_array<double>(ElementType::Double, {2}, {3e9, 3e9})), "3000000000 ");
  // 2^60 + 1 needs 61 significant bits and has no exact double. A chunk of it stays packed, which
  // keeps the value intact.
  const int64_t big = (int64_t{1} << 60) + 1;
  EXPECT_EQ(entries(typed_array<int64_t>(ElementType::Int64, {2}, {big, big})), "packed ");
  // The second chunk holds the imaginary parts, which are not all zero.
  EXPECT_EQ(entries(typed_array<float>(ElementType::Single, {2}, {1, 0, 1, 2}, {.complex = true})), "1 packed ");
  const Value negative_zero =
      encode_array_annotation(options, typed_array<double>(ElementType::Double, {2}, {-0.0, -0.0})).value();
  // An integer zero would lose the sign, so negative zero has to stay a floating-point value.
  EXPECT_TRUE(member(negative_zero, "_ArrayZipData_").array()[0].is_f64());
}

// The text "null" stands for a Null item, not a string. `repeat` appends the whole list again, so
// {"a", "b"} twice gives a, b, a, b.
Value strings(std::initializer_list<std::string_view> texts, size_t repeat = 1) {
  std::vector<Value> items;
  for (size_t i = 0; i < repeat; ++i) {
    for (const std::string_view text : texts) items.push_back(text == "null" ? Value() : string_from_str(text));
  }
  return array_from_vec(std::move(items));
}

TEST(JdataEncode, EnumeratesRepeatedStrings) {
  // Codes start at 1 in order of first appearance, and 0 is kept for null, which gets no key of
  // its own.
  EXPECT_EQ(to_json(encode_enum(strings({"a", "b", "null", "b"}, 4), PLAIN).value().value()),
            R"({"_EnumKey_":["a","b"],"_EnumValue_":[1,2,0,2,1,2,0,2,1,2,0,2,1,2,0,2]})");
  // The outer result reports errors, while the inner optional says whether an enumeration was
  // worthwhile. Eight distinct strings in 16 items, exactly half, still qualify; the next case has
  // nine and does not.
  EXPECT_TRUE(encode_enum(strings({"1", "2", "3", "4", "5", "6", "7", "8"}, 2), PLAIN).value());
  EXPECT_FALSE(
      encode_enum(strings({"1", "2", "3", "4", "5", "6", "7", "8", "9", "9", "9", "9", "9", "9", "9", "9"}), PLAIN)
          .value());
  // Fifteen items are too few even with three distinct strings, whereas the cases with 16 items
  // can pass. Nulls alone, or one item that is neither string nor null, also rule it out.
  EXPECT_FALSE(encode_enum(strings({"a", "b", "c"}, 5), PLAIN).value());
  EXPECT_FALSE(encode_enum(strings({"null"}, 16), PLAIN).value());
  Value mixed = strings({"a"}, 16);
  mixed.array().mutable_items()[3] = Value::from_i64(1);
  EXPECT_FALSE(encode_enum(mixed, PLAIN).value());

  const auto code_type = [](size_t distinct) {
    std::vector<Value> items;
    // Every string appears exactly twice, which keeps the distinct count at the allowed half for
    // any `distinct`.
    for (size_t i = 0; i < 2 * distinct; ++i) items.push_back(string_from_str(std::to_string(i % distinct)));
    const Value enumerated = encode_enum(array_from_vec(std::move(items)), PLAIN).value().value();
    return member(enumerated, "_EnumValue_").ndarray().element_type;
  };
  EXPECT_EQ(code_type(255), ElementType::Uint8);
  // Because 0 is taken by null, 256 strings use codes up to 256 and no longer fit in uint8. The
  // same shift moves 65536 strings to uint32.
  EXPECT_EQ(code_type(256), ElementType::Uint16);
  EXPECT_EQ(code_type(65536), ElementType::Uint32);

  // The code array goes through the array encoder as well: 400 codes exceed the default threshold
  // and are compressed.
  const Value long_codes = encode_enum(strings({"x", "y"}, 200), ZLIB).value().value();
  EXPECT_EQ(to_json(member(member(long_codes, "_EnumValue_"), "_ArrayZipSize_")), "[1,400]");
}

TEST(JdataEncode, LeavesUnchangedTreesShared) {
  const Value tree = from_json(R"({"a":[1,"x",{"b":null}],"c":"text"})");
  const Value encoded = jdata_encode_tree(tree, {.force = true}).value();
  // Equal iterators mean the very same storage, so a walk that changes nothing returns the input's
  // object and not an equal copy.
  EXPECT_EQ(encoded.object().begin(), tree.object().begin());

  const Value with_array = Value(ObjectMap{{"keep", from_json("[1,2]")}, {"array", doubles({2})}});
  const Value changed = jdata_encode_tree(with_array, {.force = true}).value();
  // When one member changes, its object is rebuilt, but untouched siblings and the key bytes are
  // still shared with the input.
  EXPECT_EQ(changed.object()[0].value.array().begin(), with_array.object()[0].value.array().begin());
  EXPECT_TRUE(changed.object()[0].key.shares_bytes_with(with_array.object()[0].key));
  EXPECT_TRUE(changed.object()[1].value.is_object());
}

TEST(JdataEncode, LeavesAnnotationsAsTheyAre) {
  // What a decoded sparse matrix or a value read without decoding looks like: an annotation with typed members.
  const Value annotation(ObjectMap{{"_ArrayType_", string_from_str("double")},
                                   {"_ArraySize_", doubles({2})},
                                   {"_ArrayIsSparse_", Value::from_bool(true)},
                                   {"_ArrayData_", doubles({3, 3, 3})},
                                   {"other", doubles({3, 3, 3})}});
  const JdataEncodeOptions forced{.force = true};
  // Both walks must apply the same exception: the annotation's own typed members stay as they are
  // even when forced, while an unrelated member beside them is encoded.
  for (const bool parallel : {false, true}) {
    const Value encoded = (parallel ? jdata_encode_tree : jdata_encode_inline_walk)(annotation, forced).value();
    EXPECT_TRUE(member(encoded, "_ArraySize_").is_ndarray());
    EXPECT_TRUE(member(encoded, "_ArrayData_").is_ndarray());
    EXPECT_TRUE(member(encoded, "other").is_object());
  }
  const Value complex_data(
      ObjectMap{{"_ArraySize_", doubles({1})},
                {"_ArrayData_", typed_array<double>(ElementType::Double, {1}, {1, 2}, {.complex = true})}});
  // Complex data is the exception inside an annotation: it is still encoded, even without `force`.
  EXPECT_TRUE(member(jdata_encode_tree(complex_data, PLAIN).value(), "_ArrayData_").is_object());
}

TEST(JdataEncode, WritesByteStreamsAsTextForTextOutput) {
  const Value tree(ObjectMap{{"_ByteStream_", typed_array<uint8_t>(ElementType::Uint8, {3}, {1, 2, 3})},
                             {"x0x5F_ByteStream_", typed_array<uint8_t>(ElementType::Byte, {1}, {0xFF})},
                             {"wide", typed_array<uint16_t>(ElementType::Uint16, {1}, {1})},
                             {"_ByteStream_", typed_array<uint16_t>(ElementType::Uint16, {1}, {1})}});
  const JdataEncodeOptions text{.force = true, .text_payload = true};
  for (const bool parallel : {false, true}) {
    const auto encode = parallel ? jdata_encode_tree : jdata_encode_inline_walk;
    const Value as_text = encode(tree, text).value();
    // Members are read by position because the tree holds `_ByteStream_` twice, and a lookup by
    // key could not tell the two apart. Bytes 1, 2, 3 are "AQID" in base64.
    EXPECT_EQ(to_json(as_text.object()[0].value), R"("AQID")");
    EXPECT_EQ(to_json(as_text.object()[1].value), R"("/w==")");
    // The key alone is not enough: uint16 data under `_ByteStream_` becomes an ordinary
    // annotation.
    EXPECT_TRUE(as_text.object()[3].value.is_object());
    const Value binary = encode(tree, {.force = true}).value();
    // Without text output the byte stream stays a typed array, exempt from `force`, while the
    // uint16 array beside it is encoded.
    EXPECT_TRUE(binary.object()[0].value.is_ndarray());
    EXPECT_TRUE(binary.object()[2].value.is_object());
  }
}

TEST(JdataEncode, ParallelAndSerialWalksAgree) {
  std::vector<Value> items;
  for (size_t i = 0; i < 40; ++i) {
    // Sizes cycle through 70, 140, 210, 280 and 350 elements, so with default thresholds one array
    // in five is compressed and the rest fall below the limit.
    items.push_back(doubles({i % 5 + 1, 70}));
    items.push_back(Value(ObjectMap{{"labels", strings({"u", "v"}, 10)}, {"n", Value::from_i64(int64_t(i))}}));
    items.push_back(typed_array<uint8_t>(ElementType::Char, {2}, {'h', 'i'}));
  }
  const Value tree = array_from_vec(std::move(items));
  for (const JdataEncodeOptions& options : {JdataEncodeOptions{.codec_list = "zstd"}, JdataEncodeOptions{.force = true},
                                            JdataEncodeOptions{.codec_list = "lz4", .text_payload = true}}) {
    const std::string serial = to_json(jdata_encode_inline_walk(tree, options));
    EXPECT_EQ(to_json(jdata_encode_tree(tree, options)), serial);
    // Guards against both walks agreeing merely because neither enumerated the `labels` strings.
    EXPECT_NE(serial.find("_EnumKey_"), std::string::npos);
  }
  // Eight of the arrays have 350 elements and reach the unknown codec, and the walk reports one
  // general message for the tree.
  const Result<Value> failed = jdata_encode_tree(tree, {.codec_list = "nothing"});
  EXPECT_EQ(to_json(failed), "jdata: an array could not be encoded");
  // Only the array of 400 elements reaches the codec here, as the other has two, and the codec's
  // own message comes through unchanged.
  const Value one = Array{doubles({400}), doubles({2})};
  EXPECT_EQ(to_json(jdata_encode_tree(one, {.codec_list = "nothing"})), "unknown compression method 'nothing'");
}

}  // namespace
}  // namespace zop
