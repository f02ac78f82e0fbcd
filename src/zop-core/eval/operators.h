#pragma once

#include "zop-core/syntax/binop_kind.h"
#include "zop-core/val/arithmetic.h"
#include "zop-core/val/order.h"

namespace zop {

constexpr bool is_comparison(BinOpKind op) { return op >= BinOpKind::Eq && op <= BinOpKind::Ge; }

[[gnu::always_inline]] inline bool apply_comparison(BinOpKind op, const Value& left, const Value& right) {
  if (op == BinOpKind::Eq || op == BinOpKind::Ne) return values_equal(left, right) == (op == BinOpKind::Eq);
  const Ordering order = compare_values(left, right);
  switch (op) {
    case BinOpKind::Lt: return order < 0;
    case BinOpKind::Le: return order <= 0;
    case BinOpKind::Gt: return order > 0;
    default: return order >= 0;
  }
}

/// `+`, `-`, `*`, `/` or `%` on two numbers; none for a division by zero.
[[gnu::always_inline]] inline std::optional<double> apply_arithmetic(BinOpKind op, double left, double right) {
  switch (op) {
    case BinOpKind::Add: return left + right;
    case BinOpKind::Sub: return left - right;
    case BinOpKind::Mul: return left * right;
    case BinOpKind::Div: return right == 0 ? std::nullopt : std::optional(left / right);
    default: return number_remainder(left, right);
  }
}

/// What a binary operator gives for any two values. `left` is changed in place if it has no other owner.
inline EvalResult<Value> apply_binop(BinOpKind op, Value&& left, const Value& right) {
  switch (op) {
    case BinOpKind::Add: return add_values(std::move(left), right);
    case BinOpKind::Sub: return subtract_values(left, right);
    case BinOpKind::Mul: return multiply_values(std::move(left), right);
    case BinOpKind::Div: return divide_values(left, right);
    case BinOpKind::Mod: return modulo_values(left, right);
    default: return Value::from_bool(apply_comparison(op, left, right));
  }
}

}  // namespace zop
