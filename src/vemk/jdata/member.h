// What every JData decoder reads its members with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vemk/error.h"
#include "vemk/value/ndarray.h"

namespace zop {

/// Every dimension of an annotation lies in [0, 2^53], and their product may not pass 2^56.
inline constexpr uint64_t MAX_JDATA_DIMENSION = uint64_t{1} << 53;
inline constexpr uint64_t MAX_JDATA_ELEMENTS = uint64_t{1} << 56;

/// The member `name` of an object, also when written "x0x5F" + name or "x" + name; the exact name wins, then the
/// first of those forms, wherever they stand. None for anything that is not an object.
const Value* jdata_member(const Value& object, std::string_view name);

/// Whether an object has the members of an annotated array: a type or a size, and data or compressed data.
bool has_array_annotation(const Value& object);

/// "jdata: " and the message, as a malformed input without a position.
DataError jdata_error(std::string_view message);
[[gnu::cold]] std::unexpected<DataError> jdata_failure(std::string_view message);

/// A flag member: a number or boolean by its truth, an N-d array by its first element, a list of one item by that
/// item; anything else, or no member, is false.
bool jdata_flag(const Value* member);

/// A number as JData reads it: a big number counts as an exact integer when it is one that 64 bits hold, else as its
/// nearest double. None for a big number whose text is no number, and for every other kind.
std::optional<Value> jdata_number(const Value& value);

/// The dimensions that a size member lists; none gives an empty list.
Result<Dims> dimension_list(const Value* member, std::string_view name);

/// The product of `dims`, unless it passes `MAX_JDATA_ELEMENTS`.
Result<uint64_t> checked_element_count(std::span<const uint64_t> dims);

/// The codecs of `_ArrayZipType_`, joined with ","; empty unless it is a string or a list of non-empty strings.
std::string codec_list_text(const Value* member);

/// The bytes of a string member, or nothing.
std::string_view member_text(const Value* member);

}  // namespace zop
