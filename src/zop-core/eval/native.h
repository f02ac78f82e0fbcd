// Builtins that are written in C++. Each family of them is a table of `Native` rows; builtins/table.h lists the tables.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "zop-core/eval/context.h"
#include "zop-core/eval/eval.h"

namespace zop {

// Most natives make one value out of the input and their arguments' values. They are called once for each combination
// of those, the first argument varying fastest. An input that has no other owner may be changed in place.
using InputNative = EvalResult<Value> (*)(Value input);
using OneArgNative = EvalResult<Value> (*)(Value input, const Value&);
using TwoArgNative = EvalResult<Value> (*)(Value input, const Value&, const Value&);
using ThreeArgNative = EvalResult<Value> (*)(Value input, const Value&, const Value&, const Value&);

/// A call of a native that evaluates its arguments itself, or needs the context.
struct NativeCall {
  EvalContext& context;
  std::span<const CompiledNode* const> arguments;
  Env env;

  const CompiledNode& argument(size_t i) const { return *arguments[i]; }
  /// All values of argument `i` on `input`.
  EvalResult<ValueList> values(size_t i, const Value& input) const { return eval_to_values(argument(i), env, input); }
};

/// Gives one computed value.
using ContextNative = EvalResult<Value> (*)(const NativeCall& call, Value input);
/// Gives any number of outputs, as stream.h describes, and decides on their paths.
using ClosureNative = Outcome (*)(const NativeCall& call, Output input, const Stream& out);

using NativeImpl = std::variant<InputNative, OneArgNative, TwoArgNative, ThreeArgNative, ContextNative, ClosureNative>;

/// Written as `{"length", length}`; the last two kinds also state their arity, as in `{"limit", 2, limit}`.
struct Native {
  constexpr Native(std::string_view name, InputNative function) : name(name), arity(0), function(function) {}
  constexpr Native(std::string_view name, OneArgNative function) : name(name), arity(1), function(function) {}
  constexpr Native(std::string_view name, TwoArgNative function) : name(name), arity(2), function(function) {}
  constexpr Native(std::string_view name, ThreeArgNative function) : name(name), arity(3), function(function) {}
  constexpr Native(std::string_view name, size_t arity, ContextNative function)
      : name(name), arity(arity), function(function) {}
  constexpr Native(std::string_view name, size_t arity, ClosureNative function)
      : name(name), arity(arity), function(function) {}

  std::string_view name;  ///< internal, and not listed by `builtins`, if it starts with '_' or '$'
  size_t arity;
  NativeImpl function;
};

using NativeTable = std::span<const Native>;

}  // namespace zop
