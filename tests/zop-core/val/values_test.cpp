// What no filter can reach or show: values that only the binary readers make, and the sharing of storage.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "support/depth.h"
#include "support/typed_arrays.h"
#include "zop-core/fmt/printer.h"
#include "zop-core/val/arithmetic.h"
#include "zop-core/val/inspect.h"
#include "zop-core/val/items.h"
#include "zop-core/val/merge_sort.h"
#include "zop-core/val/narrow.h"
#include "zop-core/val/nd_build.h"
#include "zop-core/val/order.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

using enum ElementType;

Value number(double value) { return Value::from_f64(value); }

// Each entry must sort before all later ones, so the indexes serve as the expected result.
// Neighbours are chosen to catch shortcuts: 2^53 and 2^53 + 1 are the same once rounded to double,
// and extension type -1 comes after 5. A typed array orders by its elements against a plain one,
// and objects by their key sets before their values, whatever the order of insertion.
TEST(Order, AscendsThroughEveryKind) {
  const Value ascending[] = {
      Value(),
      Value::from_bool(false),
      Value::from_bool(true),
      bignum_from_str("-100000000000000000000001"),
      bignum_from_str("-100000000000000000000000"),
      Value::from_i64(-1),
      bignum_from_str("-00"),
      bignum_from_str(" 0.5 "),
      Value::from_u64(1ull << 53),
      Value::from_i64((1ll << 53) + 1),
      Value::from_u64(UINT64_MAX),
      bignum_from_str("+018446744073709551616"),
      number(INFINITY),
      String(),
      String("z"),
      String("\xFF"),
      Array(),
      typed_array<int32_t>(Int32, {2}, {1, 2}),
      Array{number(1), number(2), Value()},
      ObjectMap{{"a", number(2)}},
      ObjectMap{{"b", number(0)}, {"a", number(1)}},
      ObjectMap{{"a", number(1)}, {"b", number(1)}},
      extension_new(5, {}),
      extension_new(5, ByteBuffer(as_bytes("a"))),
      extension_new(-1, {}),
  };
  for (size_t i = 0; i < std::size(ascending); ++i) {
    for (size_t j = 0; j < std::size(ascending); ++j) {
      EXPECT_TRUE(compare_values(ascending[i], ascending[j]) == (i <=> j)) << i << " against " << j;
    }
  }
  // NaN sorts below negative infinity and even below itself, so it can't join the table, where an
  // entry must equal itself. Text that is no number behaves the same.
  for (const Value& nan : {number(NAN), bignum_from_str("x")}) {
    EXPECT_TRUE(compare_values(nan, nan) < 0 && compare_values(number(-INFINITY), nan) > 0);
  }
}

TEST(Order, OperationsReachAnyDepth) {
  ZOP_DEEP_TEST();
  Value deep;
  // Moving the old value in keeps each step cheap. The result is 200,000 objects deep, where a
  // call per level could overflow the stack.
  for (int i = 0; i < 200'000; ++i) deep = ObjectMap{{"a", std::move(deep)}};
  // Both sides should equal `deep`: merging an object with itself changes nothing, and the null
  // leaf is no number to narrow.
  EXPECT_TRUE(values_equal(*multiply_values(deep, deep), map_leaves(deep, narrow_number)));
  EXPECT_TRUE(contains_value(deep, deep));
}

TEST(MergeSort, IsStableAndSurvivesAnyOrder) {
  std::vector<int> all(1000);
  std::iota(all.begin(), all.end(), 0);
  std::mt19937 random(1);
  std::vector<int> items = all;
  // A comparator that contradicts itself may spoil the order, but no item may be lost or repeated.
  merge_sort(std::span(items), [&](int, int) { return random() % 2 == 0; });
  EXPECT_TRUE(std::ranges::is_permutation(items, all));
  std::vector<int> expected = items;
  // Each key has 100 ties, such as 12 and 902, so the results match only if ties keep their order.
  const auto by_last_digit = [](int a, int b) { return a % 10 < b % 10; };
  std::ranges::stable_sort(expected, by_last_digit);
  merge_sort(std::span(items), by_last_digit);
  EXPECT_EQ(items, expected);
}

TEST(Text, InvalidSequencesCountAsOneCharacter) {
  const String text("a\xE2\x82z\x80é");
  EXPECT_EQ(character_count(text), 5u);
  EXPECT_EQ(slice_characters(text, 1, 4).view(), "\uFFFDz\uFFFD");
}

TEST(Items, DoNotDependOnTheStorageOrder) {
  const Value rows = typed_array<int16_t>(Int16, {3, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // The same elements in two storage orders.
  for (const Value& array : {rows, value_from_ndarray(ndarray_to_order(rows.ndarray(), true))}) {
    EXPECT_EQ(value_to_json(nd_first_axis_items(array.ndarray())), "[[[1,2],[3,4]],[[5,6],[7,8]],[[9,10],[11,12]]]");
    const Value slice = nd_slice_items(array.ndarray(), 1, 3);
    // Two rows of four 2-byte elements make 16 bytes, in row order for both layouts; the row
    // skipped below is 8 bytes.
    EXPECT_EQ(slice.ndarray().bytes().size(), 16u);
    EXPECT_TRUE(std::ranges::equal(slice.ndarray().bytes(), rows.ndarray().bytes().subspan(8)));
    EXPECT_EQ(nd_slice_items(array.ndarray(), 2, 2).ndarray().dims, (Dims{0, 2, 2}));
    EXPECT_EQ(value_to_json(*ndarray_from_nested(array, Half)), value_to_json(rows));
  }
}

TEST(Items, AreSetInPlaceOnlyWhereTheyFit) {
  const Value original = typed_array<int8_t>(Int8, {2, 2}, {1, 3, 2, 4}, {.column_major = true});
  // The copy may share storage with `original`, which must still read [[1,2],[3,4]] at the end.
  Value array = original;
  const auto set = [&](const Array& path, const Value& item) { return nd_set_item(array, path, item); };
  EXPECT_TRUE(set({number(0), number(-1)}, number(9)));
  // Taken after the first write, which may have had to leave the shared storage; the next must
  // stay in place.
  const uint8_t* storage = array.ndarray().bytes().data();
  EXPECT_TRUE(set({number(1.5)}, Array{number(7), number(8)}));
  EXPECT_EQ(array.ndarray().bytes().data(), storage);
  // Index 2 is one past the last row, so this appends.
  EXPECT_TRUE(set({number(2)}, nd_item(original.ndarray(), 1)));

  EXPECT_FALSE(set({number(0), number(0)}, number(128)));
  // The 5 would fit but 0.5 does not, and the row must stay whole, without a partial write.
  EXPECT_FALSE(set({number(0)}, Array{number(5), number(0.5)}));
  EXPECT_FALSE(set({number(0), number(2)}, number(1)));
  // With three rows, index 4 would leave a gap.
  EXPECT_FALSE(set({number(4)}, Array{number(5), number(6)}));
  EXPECT_FALSE(set({String("a"), number(0)}, number(1)));
  EXPECT_EQ(value_to_json(Array{array, original}), "[[[1,9],[7,8],[3,4]],[[1,2],[3,4]]]");
}

TEST(Items, ComplexElementsAreNotRebuilt) {
  // The two floats are one element, 1+2i.
  const Value array = typed_array<float>(Single, {1}, {1, 2}, {.complex = true});
  EXPECT_TRUE(rebuild_container(array, {number(1)}).is_array());
  EXPECT_EQ(ndarray_from_nested(array, Double).error().value().text(),
            R"(object ({"re":1,"im...) cannot be stored as double)");
}

TEST(Narrowing, ChoosesTheSmallestType) {
  const std::pair<double, ElementType> whole[] = {
      {0, Uint8},     {255, Uint8},    {-1, Int8},    {-129, Int16}, {256, Int16},  {40000, Uint16},
      {70000, Int32}, {-40000, Int32}, {3e9, Uint32}, {5e9, Int64},  {-3e9, Int64},
  };
  for (const auto& [value, type] : whole) {
    const Value narrowed =
        map_leaves(Array{ObjectMap{{"a", number(value)}}}, narrow_number).array()[0].object()[0].value;
    EXPECT_EQ(narrowed.element_type(), type) << value;
    EXPECT_EQ(narrowed.number_kind(), is_signed_integer_type(type) ? NumberKind::Signed : NumberKind::Unsigned);
    EXPECT_EQ(narrowed.to_double(), value);
  }
  // Negative zero would lose its sign as an integer, and sized or integer values already have
  // their type.
  for (const Value& kept : {number(-0.0), number(2.5), number(NAN), number(9.2e18), Value::from_f64(1, Single),
                            Value::from_i64(1), bignum_from_str("123456789012345678901234567890")}) {
    EXPECT_FALSE(narrow_number(kept)) << value_to_json(kept);
  }
  // This exceeds the largest double, about 1.8e308.
  EXPECT_EQ(narrow_number(bignum_from_str("1.5e400"))->f64(), INFINITY);
}

}  // namespace
}  // namespace zop
