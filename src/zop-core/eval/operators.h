#pragma once

#include "zop-core/syntax/binop_kind.h"
#include "zop-core/val/arithmetic.h"
#include "zop-core/val/order.h"

namespace zop {

/// What a binary operator gives for two values. `left` is changed in place if it is moved in and has no other owner.
template <class Left>
[[gnu::always_inline]] inline EvalResult<Value> apply_binop(BinOpKind op, Left&& left, const Value& right) {
  switch (op) {
    case BinOpKind::Add: return add_values(std::forward<Left>(left), right);
    case BinOpKind::Sub: return subtract_values(left, right);
    case BinOpKind::Mul: return multiply_values(std::forward<Left>(left), right);
    case BinOpKind::Div: return divide_values(left, right);
    case BinOpKind::Mod: return modulo_values(left, right);
    case BinOpKind::Eq: return Value::from_bool(values_equal(left, right));
    case BinOpKind::Ne: return Value::from_bool(!values_equal(left, right));
    case BinOpKind::Lt: return Value::from_bool(compare_values(left, right) < 0);
    case BinOpKind::Le: return Value::from_bool(compare_values(left, right) <= 0);
    case BinOpKind::Gt: return Value::from_bool(compare_values(left, right) > 0);
    case BinOpKind::Ge: return Value::from_bool(compare_values(left, right) >= 0);
    default: fatal("an assignment is no binary operator");
  }
}

}  // namespace zop
