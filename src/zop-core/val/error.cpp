/*
 * Builds the three kinds of interruption, all through the private constructor that boxes the
 * details as shared and constant, so copies of an error share one box.
 */
#include "zop-core/val/error.h"

namespace zop {

EvalError::EvalError(Details details) : details_(std::make_shared<const Details>(std::move(details))) {}

EvalError::EvalError(Value value) : EvalError(Details{.kind = Kind::Error, .value = std::move(value)}) {}

EvalError::EvalError(const DataError& error) : EvalError(string_from_str(error.text())) {}

// A break has a label but no value, so value() must not be called on it.
EvalError EvalError::break_to(uint64_t label) { return EvalError(Details{.kind = Kind::Break, .label = label}); }

EvalError EvalError::halt(int exit_code, std::optional<Value> message) {
  return EvalError(Details{.kind = Kind::Halt, .value = std::move(message), .exit_code = exit_code});
}

std::unexpected<EvalError> format_eval_error(fmt::string_view format, fmt::format_args arguments) {
  return std::unexpected(EvalError(string_from_str(fmt::vformat(format, arguments))));
}

}  // namespace zop
