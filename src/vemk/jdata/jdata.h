// JData annotations: objects that describe typed arrays, byte streams and their compressed payloads.
//
// Decoding turns every annotated object of a tree into the value that it describes; the input tree is never
// changed, and every subtree that stays as it was is shared with the result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "vemk/error.h"
#include "vemk/value/ndarray.h"

namespace zop {

/// How a decode treats what is not an annotation.
struct JdataDecodeOptions {
  uint8_t decode_special_strings = 1;  ///< "_NaN_", "_Inf_", "+_Inf_" and "-_Inf_" become doubles
  uint8_t decode_enums = 1;            ///< exactly 1 decodes enumerated arrays
  uint8_t output_order = 0;            ///< 0 keeps each array's order, 1 makes it row-major, any other column-major
};

/// A copy of `value` in which every annotated object is decoded.
Result<Value> jdata_decode_tree(const Value& value, const JdataDecodeOptions& options = {});

/// `jdata_decode_tree` of a value that the caller gives up. The decode takes the bytes of those of `copied_arrays`,
/// typed arrays of the value that no other value shares, that it decodes as they are, rather than copying them; and
/// as the bytes of a compressed payload among them are nobody else's, it may give back their pages as it decodes them.
Result<Value> jdata_decode_taking(Value&& value, std::span<NdArray* const> copied_arrays,
                                  const JdataDecodeOptions& options = {});

/// The decode of a value in which a reader has made typed arrays, `typed_lists`, of the lists of numbers that
/// annotations hold as their data. It gives what the decode of the plain lists would give, or none where that may
/// differ: when a typed list is not taken whole as its annotation's data, and on any error. The caller then reads the
/// value again with plain lists and decodes that. The decode takes the bytes of the lists, so `value` is given up.
std::optional<Value> jdata_decode_typed_lists(Value&& value, std::span<NdArray* const> typed_lists,
                                              const JdataDecodeOptions& options = {});

/// Whether raw input may hold an annotation: it names one of the keywords that a decoder looks for. JSON text may also
/// spell an underscore as an escape, which a binary format cannot, so `escapes` says whether to look for those too.
bool may_hold_jdata(std::string_view raw, bool escapes = true);

}  // namespace zop
