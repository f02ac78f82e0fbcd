#pragma once

#include <cstdint>

namespace zop {

/// `Add` to `Ge` are the binary operators. An assignment is one of `Add` to `Mod` (`+=` ...), `Set` (`=`), `Update`
/// (`|=`) and `AltUpdate` (`//=`).
enum class BinOpKind : uint8_t { Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Le, Gt, Ge, Set, Update, AltUpdate };

}  // namespace zop
