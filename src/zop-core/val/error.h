#pragma once

#include <fmt/core.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "vemk/error.h"
#include "vemk/value/value.h"

namespace zop {

/// What interrupts a filter: an error that carries any value, a `break` on its way to its label, or a halt. The
/// details are boxed to keep an `EvalResult` small.
class EvalError {
 public:
  explicit EvalError(Value value);
  // Implicit, so that `TRY` turns a failure of the data library into an error with its text.
  EvalError(const DataError& error);

  static EvalError break_to(uint64_t label);
  static EvalError halt(int exit_code, std::optional<Value> message = std::nullopt);

  bool is_error() const { return details_->kind == Kind::Error; }
  bool is_break() const { return details_->kind == Kind::Break; }
  bool is_halt() const { return details_->kind == Kind::Halt; }

  /// What an error carries.
  const Value& value() const { return *details_->value; }
  uint64_t label() const { return details_->label; }
  int exit_code() const { return details_->exit_code; }
  const std::optional<Value>& halt_message() const { return details_->value; }

 private:
  enum class Kind { Error, Break, Halt };
  struct Details {
    Kind kind;
    std::optional<Value> value;
    uint64_t label = 0;
    int exit_code = 0;
  };

  explicit EvalError(Details details);

  std::shared_ptr<const Details> details_;
};

template <class T>
using EvalResult = std::expected<T, EvalError>;

[[gnu::cold]] std::unexpected<EvalError> format_eval_error(fmt::string_view format, fmt::format_args arguments);

/// An error whose value is a message.
template <class... Args>
std::unexpected<EvalError> eval_error(fmt::format_string<Args...> format, Args&&... arguments) {
  return format_eval_error(format, fmt::make_format_args(arguments...));
}

}  // namespace zop
