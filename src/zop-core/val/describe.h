// How messages name values. The cost does not depend on the size of the value.
#pragma once

#include <string>
#include <string_view>

#include "zop-core/val/error.h"

namespace zop {

/// What `type` gives: a typed array is an "array" and a big number a "number".
std::string_view language_type_name(const Value& value);

/// How much of a value the errors of path expressions show.
inline constexpr size_t PATH_ERROR_TEXT_LIMIT = 29;

/// The compact JSON text, cut between characters and ended with "..." if it is longer than `limit` bytes.
std::string json_text_truncated(const Value& value, size_t limit);

/// The type and the start of the text, as in "array ([1,2,3,4,5,...)".
std::string value_error_text(const Value& value);

/// The error "<value> <complaint>", and the error "<left> and <right> <complaint>".
[[gnu::cold]] std::unexpected<EvalError> value_error(const Value& value, std::string_view complaint);
[[gnu::cold]] std::unexpected<EvalError> pair_error(const Value& left, const Value& right, std::string_view complaint);

/// The error "Cannot iterate over <value>". The step `.[]` has a shorter text of its own for null.
[[gnu::cold]] std::unexpected<EvalError> cannot_iterate(const Value& value);

}  // namespace zop
