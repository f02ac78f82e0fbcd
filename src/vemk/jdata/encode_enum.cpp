// An enumerated array stores a long array of few distinct strings as the list of the distinct ones and one code for
// each item: code k for the k-th label, counted from 1, and 0 for null.

#include <vector>

#include "platform/arithmetic.h"
#include "platform/hash.h"
#include "vemk/jdata/encode.h"

namespace zop {
namespace {

// Codes run from 1 to `label_count`, with 0 taken by null, so 255 labels still fit one byte while
// 256 need two.
ElementType code_type(size_t label_count) {
  if (label_count < 256) return ElementType::Uint8;
  return label_count < 65536 ? ElementType::Uint16 : ElementType::Uint32;
}

Result<Value> codes_array(std::span<const uint32_t> codes, size_t label_count) {
  const ElementType type = code_type(label_count);
  NdArray array = TRY(ndarray_zeroed(type, {codes.size()}));
  MutableBytes bytes = array.storage.mutable_bytes();
  with_storage_type(type, [&]<class T>(T) {
    for (size_t i = 0; i < codes.size(); ++i) store_le(&bytes[i * sizeof(T)], static_cast<T>(codes[i]));
  });
  return value_from_ndarray(std::move(array));
}

}  // namespace

// No value means that the array is left to be encoded as an ordinary one. For ["a", null, "b",
// "a"] the keys are "a", "b" and the codes 1, 0, 2, 1.
Result<std::optional<Value>> encode_enum(const Value& array, const JdataEncodeOptions& options) {
  const std::span<const Value> items(array.array().begin(), array.array().size());
  if (!options.enum_strings || items.empty() || items.size() < options.enum_min_items) return std::nullopt;
  // With 1000 items and a ratio of 0.1, 100 distinct labels are allowed and the 101st ends the
  // attempt.
  const auto allowed = saturating_cast<uint64_t>(static_cast<double>(items.size()) * options.enum_max_ratio);
  // The keys are views of the items' own text, so the array must stay unchanged while this map is
  // in use.
  HashMap<std::string_view, uint32_t> labels;
  std::vector<size_t> first_seen;
  std::vector<uint32_t> codes;
  codes.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const Value& item = items[i];
    if (item.is_null()) {
      codes.push_back(0);
      continue;
    }
    if (!item.is_string() && !item.is_bignum()) return std::nullopt;
    // The size is read before the insertion, so the first label gets code 1. A repeated label
    // keeps its earlier code.
    const auto [place, added] = labels.try_emplace(item.text(), static_cast<uint32_t>(labels.size() + 1));
    if (added) {
      if (first_seen.size() == allowed) return std::nullopt;
      first_seen.push_back(i);
    }
    codes.push_back(place->second);
  }
  // An array of nulls alone has no labels to list.
  if (first_seen.empty()) return std::nullopt;
  std::vector<Value> keys;
  keys.reserve(first_seen.size());
  // Order of first appearance is also the order in which codes were given out, so label k lands at
  // position k - 1.
  for (const size_t i : first_seen) keys.push_back(items[i]);
  Value values = TRY(codes_array(codes, first_seen.size()));
  if (!options.codec_list.empty() && items.size() > options.zip_threshold) {
    values = TRY(encode_array_annotation(options, values));
  }
  return Value(ObjectMap{{"_EnumKey_", array_from_vec(std::move(keys))}, {"_EnumValue_", std::move(values)}});
}

}  // namespace zop
