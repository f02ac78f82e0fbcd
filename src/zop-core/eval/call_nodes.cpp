// Calls of definitions, of their filter parameters and of natives.
#include "zop-core/eval/marks.h"
#include "zop-core/eval/nodes.h"

namespace zop {
namespace {

/// The body sees the definition's own environment, then a closure for each argument, then a value for each `$`
/// parameter. The first of those varies slowest.
class CallDef final : public CompiledNode {
 public:
  CallDef(const FunctionCell& cell, size_t index, NodeList arguments)
      : CompiledNode({.always_yields = call_yields(cell, arguments)}),
        cell_(cell),
        index_(index),
        arguments_(std::move(arguments)) {}

 private:
  // Nothing is known yet about a body that this call is a part of.
  static bool call_yields(const FunctionCell& cell, const NodeList& arguments) {
    return cell.body && cell.body->always_yields() && std::ranges::all_of(cell.value_params, [&](size_t position) {
             return arguments[position]->always_yields();
           });
  }

  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    const Env outer = env_frame(env, index_);
    if (arguments_.empty()) return eval_node(*cell_.body, outer, std::move(input), out);
    return bind_closures(0, env, outer, std::move(input), out);
  }

  Outcome bind_closures(size_t next, Env caller, Env env, Output&& input, const Stream& out) const {
    const EnvFrame parameter{.parent = env, .closure = arguments_[next]->as_closure(caller)};
    if (next + 1 == arguments_.size()) return bind_values(0, caller, &parameter, std::move(input), out);
    return with_depth_guard([&] { return bind_closures(next + 1, caller, &parameter, std::move(input), out); });
  }

  Outcome bind_values(size_t next, Env caller, Env env, Output&& input, const Stream& out) const {
    if (next == cell_.value_params.size()) return eval_node(*cell_.body, env, std::move(input), out);
    NodeRef argument = *arguments_[cell_.value_params[next]];
    return for_each_value(argument, caller, std::move(input), out, [&](Value&& value, Output&& input) {
      const EnvFrame variable{env, std::move(value)};
      return with_depth_guard([&] { return bind_values(next + 1, caller, &variable, std::move(input), out); });
    });
  }

  const FunctionCell& cell_;
  size_t index_;
  NodeList arguments_;
};

// What a parameter stands for is only known when it is called, so the call counts as simple and looks at its argument
// then: `select(.n > 1)` tests its condition directly.
class CallClosure final : public CompiledNode {
 public:
  explicit CallClosure(size_t index) : CompiledNode(parameter_call(index)), index_(index) {}

  // A parameter that a recursive definition hands on is not wrapped again at each level.
  Closure as_closure(Env env) const override { return env_frame(env, index_)->closure; }

 private:
  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    const Closure closure = as_closure(env);
    return eval_node(*closure.node, closure.env, std::move(input), out);
  }

  // An argument may itself call parameters of the definition that passed it on, without end, so the chain is followed
  // under the depth guard.
  const Value* evaluate_simple(Env env, const Value& input, Value& scratch) const override {
    const Closure closure = as_closure(env);
    return peek_with_depth_guard(
        [closure, &input, &scratch] { return closure.node->peek(closure.env, input, scratch); });
  }

  size_t index_;
};

/// A native that takes the values of its arguments.
template <class... Parameters>
class CallValueNative final : public CompiledNode {
 public:
  using Function = EvalResult<Value> (*)(Value, Parameters...);

  CallValueNative(Function function, NodeList arguments, bool looks_only)
      : CompiledNode(looks_only && ARITY == 0 ? SIMPLE_LEAF : NodeMarks{.always_yields = all_yield(arguments)}),
        function_(function),
        arguments_(std::move(arguments)) {}

 private:
  static constexpr size_t ARITY = sizeof...(Parameters);

  // Only natives that give a scalar get here, so the result is never a container that a caller could look into.
  const Value* evaluate_simple(Env, const Value& input, Value& scratch) const override {
    if constexpr (ARITY == 0) {
      EvalResult<Value> result = function_(Value(input));
      if (!result) return nullptr;
      scratch = std::move(*result);
      return &scratch;
    } else {
      return nullptr;
    }
  }

  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    if constexpr (ARITY == 0) {
      return computed_output(TRY(function_(std::move(input.value))), input.path);
    } else {
      const std::array<ValueList, ARITY> operands = TRY(eval_operands<ARITY>(arguments_, env, input.value));
      return combine<ARITY>(operands, std::move(input), out);
    }
  }

  /// Chooses a value for each of the first `OPEN` arguments, the first varying fastest, and calls the native.
  template <size_t OPEN, class... Chosen>
  Outcome combine(const std::array<ValueList, ARITY>& operands, Output&& input, const Stream& out,
                  const Chosen&... chosen) const {
    if constexpr (OPEN == 0) {
      return computed_output(TRY(function_(std::move(input.value), chosen...)), input.path);
    } else {
      const ValueList& values = operands[OPEN - 1];
      return concatenate(values.size(), out, [&](size_t i, bool last) {
        return combine<OPEN - 1>(operands, take_if(last, input), out, values[i], chosen...);
      });
    }
  }

  Function function_;
  NodeList arguments_;
};

/// A `ContextNative` or a `ClosureNative`.
template <class Function>
class CallClosureNative final : public CompiledNode {
 public:
  CallClosureNative(EvalContext& context, Function function, NodeList arguments)
      : CompiledNode({.always_yields = GIVES_ONE_VALUE}),
        context_(context),
        function_(function),
        arguments_(std::move(arguments)) {}

 private:
  static constexpr bool GIVES_ONE_VALUE = std::is_same_v<Function, ContextNative>;

  Outcome evaluate(Env env, Output input, const Stream& out) const override {
    const NativeCall call{context_, arguments_, env};
    if constexpr (GIVES_ONE_VALUE) {
      return computed_output(TRY(function_(call, std::move(input.value))), input.path);
    } else {
      return function_(call, std::move(input), out);
    }
  }

  EvalContext& context_;
  Function function_;
  NodeList arguments_;
};

// Natives that only look at their input and give a scalar. Where an operand or a condition needs just their value,
// they are called on the spot, like `.n < 2`; the others may change an input that has no other owner, which they could
// not do there.
constexpr std::string_view LOOKING_NATIVES[] = {"isinfinite", "isnan", "isnormal",      "length",
                                                "not",        "type",  "utf8bytelength"};

template <class... Parameters>
NodePtr call_node(EvalContext&, std::string_view name, EvalResult<Value> (*function)(Value, Parameters...),
                  NodeList arguments) {
  const bool looks_only = std::ranges::find(LOOKING_NATIVES, name) != std::end(LOOKING_NATIVES);
  return std::make_unique<CallValueNative<Parameters...>>(function, std::move(arguments), looks_only);
}

template <class Returned, class... Parameters>
NodePtr call_node(EvalContext& context, std::string_view, Returned (*function)(const NativeCall&, Parameters...),
                  NodeList arguments) {
  return std::make_unique<CallClosureNative<decltype(function)>>(context, function, std::move(arguments));
}

}  // namespace

NodePtr make_call_def(const FunctionCell& cell, size_t index, NodeList arguments) {
  return std::make_unique<CallDef>(cell, index, std::move(arguments));
}

NodePtr make_call_closure(size_t index) { return std::make_unique<CallClosure>(index); }

NodePtr make_call_native(EvalContext& context, const Native& native, NodeList arguments) {
  return std::visit([&](auto function) { return call_node(context, native.name, function, std::move(arguments)); },
                    native.function);
}

}  // namespace zop
