// Integer arithmetic and conversions that cannot overflow.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace zop {

/// Every integer up to this magnitude is a double.
inline constexpr uint64_t MAX_EXACT_INTEGER = uint64_t{1} << 53;

/// Holds every signed and every unsigned 64-bit integer.
using Int128 = __int128;

/// Truncates toward zero and clamps to the range of `To`; NaN gives 0.
template <std::integral To>
constexpr To saturating_cast(double value) {
  using Limits = std::numeric_limits<To>;
  if (value >= static_cast<double>(Limits::max())) return Limits::max();
  if (value > static_cast<double>(Limits::min())) return static_cast<To>(value);
  return value != value ? To{0} : Limits::min();
}

/// Clamps to the range of `To`.
template <std::integral To, std::integral From>
constexpr To saturating_cast(From value) {
  if (std::in_range<To>(value)) return static_cast<To>(value);
  return value > 0 ? std::numeric_limits<To>::max() : std::numeric_limits<To>::min();
}

template <std::integral T>
constexpr std::optional<T> checked_add(T a, std::type_identity_t<T> b) {
  T sum;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

template <std::integral T>
constexpr std::optional<T> checked_mul(T a, std::type_identity_t<T> b) {
  T product;
  if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return product;
}

template <std::unsigned_integral T>
constexpr T saturating_add(T a, std::type_identity_t<T> b) {
  return checked_add(a, b).value_or(std::numeric_limits<T>::max());
}

template <std::unsigned_integral T>
constexpr T saturating_sub(T a, std::type_identity_t<T> b) {
  return a > b ? a - b : 0;
}

template <std::unsigned_integral T>
constexpr T saturating_mul(T a, std::type_identity_t<T> b) {
  return checked_mul(a, b).value_or(std::numeric_limits<T>::max());
}

/// `a - b`, clamped to the range of `T`.
template <std::signed_integral T>
constexpr T saturating_difference(T a, std::type_identity_t<T> b) {
  T difference;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

/// The quotient rounded toward minus infinity; `b` is positive.
template <std::signed_integral T>
constexpr T floor_div(T a, std::type_identity_t<T> b) {
  return a / b - (a % b < 0);
}

/// The remainder from 0 up to `b`, which is positive.
template <std::signed_integral T>
constexpr T floor_mod(T a, std::type_identity_t<T> b) {
  return a % b + (a % b < 0 ? b : 0);
}

template <std::unsigned_integral T>
constexpr T ceil_div(T a, std::type_identity_t<T> b) {
  return a / b + (a % b != 0);
}

/// The next multiple of `step`; the caller knows that it fits.
template <std::unsigned_integral T>
constexpr T round_up(T value, std::type_identity_t<T> step) {
  return ceil_div(value, step) * step;
}

}  // namespace zop
