/*
 * Turns functions on doubles into natives of the language. Each wrapper template takes the
 * function as a template argument, unpacks the operands through one shared check and packs the
 * result, and the table at the end ties the names to these instances. The functions written out
 * here cover cases where the plain formula would overflow or lose digits, or where the C library
 * leaves the result open. Nothing keeps state, and all operands are computed as doubles, so
 * integers beyond 2^53 may be rounded.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/arithmetic.h"
#include "zop-core/builtins/special.h"
#include "zop-core/builtins/table.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/scalar.h"

namespace zop {
namespace {

// The check shared by the wrappers that compute: anything but a number is an error, and nothing is
// converted from text.
EvalResult<double> number_arg(const Value& value) {
  if (!is_numeric(value)) return value_error(value, "number required");
  return number_as_f64(value);
}

// These make natives of functions on doubles. Those with arguments ignore the input.

template <double (*FUNCTION)(double)>
EvalResult<Value> unary(Value input) {
  return Value::from_f64(FUNCTION(TRY(number_arg(input))));
}

template <double (*FUNCTION)(double, double)>
EvalResult<Value> binary(Value, const Value& first, const Value& second) {
  // Unpacked in a statement of its own, because C++ does not fix the order in which the arguments
  // of a call are evaluated. If both operands are bad, the error is thus about the first.
  const double x = TRY(number_arg(first));
  return Value::from_f64(FUNCTION(x, TRY(number_arg(second))));
}

template <std::pair<double, double> (*FUNCTION)(double)>
EvalResult<Value> two_results(Value input) {
  const auto [first, second] = FUNCTION(TRY(number_arg(input)));
  return Array{Value::from_f64(first), Value::from_f64(second)};
}

// Unlike the computing wrappers, this answers false for an input that is not a number. Each value
// has just one class, so `isnormal` is false for zero and subnormals as well as for infinity and
// NaN.
template <int CLASS>
EvalResult<Value> is_of_class(Value input) {
  return Value::from_bool(is_numeric(input) && std::fpclassify(number_as_f64(input)) == CLASS);
}

EvalResult<Value> infinite(Value) { return Value::from_f64(std::numeric_limits<double>::infinity()); }
EvalResult<Value> not_a_number(Value) { return Value::from_f64(std::numeric_limits<double>::quiet_NaN()); }

// The product is not rounded before the sum, so the result can differ in its last digit from x * y
// + z.
EvalResult<Value> multiply_add(Value, const Value& first, const Value& second, const Value& third) {
  const double x = TRY(number_arg(first));
  const double y = TRY(number_arg(second));
  return Value::from_f64(std::fma(x, y, TRY(number_arg(third))));
}

// Splits 8 into 0.5 and 4, as 0.5 * 2^4. C leaves the exponent of infinity and NaN unspecified, so
// these skip frexp and come back with exponent 0.
std::pair<double, double> fraction_and_exponent(double x) {
  int exponent = 0;
  const double fraction = std::isfinite(x) ? std::frexp(x, &exponent) : x;
  return {fraction, exponent};
}

// The fraction comes first, and both parts have the sign of x: -3.75 gives -0.75 and -3.
std::pair<double, double> fraction_and_whole(double x) { return {x - std::trunc(x), std::trunc(x)}; }

std::pair<double, double> lgamma_and_sign(double x) {
  // Between its poles at the whole numbers below zero, gamma changes sign: it is negative where
  // the floor is odd. So -0.5, with floor -1, gives -1, and -1.5, with floor -2, gives 1. The
  // remainder is compared with 0 because that of a negative odd number is -1.
  const bool negative = x < 0 && x != std::trunc(x) && saturating_cast<int64_t>(std::floor(x)) % 2 != 0;
  return {lgamma_lanczos(x), negative ? -1 : 1};
}

// The fraction is at least 0.5 and below 1, so doubling gives a size from 1 up to 2: 10 has the
// fraction 0.625 and gives 1.25.
double significand(double x) { return 2 * fraction_and_exponent(x).first; }
double power_of_ten(double x) { return std::pow(10.0, x); }

/// `x` times two to the `exponent`, also where that power alone is beyond the range of doubles.
double scale(double x, double exponent) {
  const double power = std::exp2(exponent);
  // If the power is a normal double, one multiplication will do. Infinite and NaN exponents also
  // end here, since they cannot be split into a whole and a rest.
  if (std::isnormal(power) || !std::isfinite(exponent)) return x * power;
  const auto [fraction, own_exponent] = fraction_and_exponent(x);
  const auto [rest, whole] = fraction_and_whole(exponent);
  // Joins the exponents before they are applied, so that only the final result can leave the
  // range. For x = 2^-100 and exponent 1100, the power alone is infinite, but x is 0.5 * 2^-99,
  // and ldexp(0.5, 1001) gives 2^1000. A fraction in the exponent goes into the multiplier, and a
  // sum too large for int is clamped, which still overflows or vanishes as it should.
  return std::ldexp(fraction * std::exp2(rest), saturating_cast<int>(own_exponent + whole));
}

// Drops the fraction of the exponent, so 2.9 scales by 4. `scalb` uses scale directly and keeps
// it.
double scale_by_whole(double x, double exponent) { return scale(x, std::trunc(exponent)); }

/// Where the formula for an inverse hyperbolic function has overflowed, that function is log 2x.
double or_log_of_double(double result, double x) {
  // The logarithms are added because doubling x first could overflow.
  return std::isinf(result) ? std::log(x) + std::numbers::ln2 : result;
}

// Works on the absolute value and restores the sign at the end, which also keeps -0. This form of
// log(x + sqrt(x^2 + 1)) never squares x, so large values do not overflow there, and log1p keeps
// the digits of small ones. At 0 the reciprocal is infinite and the quotient 0, so the result is
// 0.
double inverse_sinh(double x) {
  const double size = std::abs(x);
  const double reciprocal = 1 / size;
  return std::copysign(or_log_of_double(std::log1p(size + size / (std::hypot(1.0, reciprocal) + reciprocal)), size), x);
}

// Two separate roots avoid x^2, which would overflow long before x does. Below 1 a root of a
// negative number makes the result NaN.
double inverse_cosh(double x) { return or_log_of_double(std::log(x + std::sqrt(x - 1) * std::sqrt(x + 1)), x); }
// 0.5 gives log1p(2) / 2, about 0.549. The ends 1 and -1 give the two infinities, and anything
// beyond them NaN.
double inverse_tanh(double x) { return 0.5 * std::log1p(2 * x / (1 - x)); }

// Unlike the C library's, these settle signed zeros and NaN in one way everywhere.
double smaller(double x, double y) { return std::isnan(x) || y < x ? y : x; }
// A number wins over NaN on either side. On a tie, such as 0 and -0, the first argument is
// returned.
double larger(double x, double y) { return std::isnan(x) || y > x ? y : x; }
double excess(double x, double y) { return y < x ? x - y : 0; }

// Fixes the order at compile time, which leaves a function of one double that `unary` can wrap.
template <double (*BESSEL)(int64_t, double), int64_t ORDER>
double of_order(double x) {
  return BESSEL(ORDER, x);
}

template <double (*BESSEL)(int64_t, double)>
double of_any_order(double order, double x) {
  return BESSEL(saturating_cast<int64_t>(order), x);
}

// Several names share a function. `nearbyint` can use rint, as the two differ only in a
// floating-point flag, and `nexttoward` can use nextafter, as its target is a double here. `gamma`
// is the logarithm, like `lgamma`; the gamma function itself is `tgamma`.
constexpr Native MATH_NATIVES[] = {
    {"infinite", infinite},
    {"nan", not_a_number},
    {"isinfinite", is_of_class<FP_INFINITE>},
    {"isnan", is_of_class<FP_NAN>},
    {"isnormal", is_of_class<FP_NORMAL>},

    {"floor", unary<std::floor>},
    {"ceil", unary<std::ceil>},
    {"round", unary<std::round>},
    {"trunc", unary<std::trunc>},
    {"rint", unary<std::rint>},
    {"nearbyint", unary<std::rint>},
    {"fabs", unary<std::fabs>},
    {"modf", two_results<fraction_and_whole>},
    {"fmod", binary<std::fmod>},
    {"drem", binary<std::remainder>},
    {"remainder", binary<std::remainder>},
    {"fmin", binary<smaller>},
    {"fmax", binary<larger>},
    {"fdim", binary<excess>},
    {"fma", multiply_add},

    {"significand", unary<significand>},
    {"logb", unary<std::logb>},
    {"frexp", two_results<fraction_and_exponent>},
    {"ldexp", binary<scale_by_whole>},
    {"scalbln", binary<scale_by_whole>},
    {"scalb", binary<scale>},
    {"copysign", binary<std::copysign>},
    {"nextafter", binary<std::nextafter>},
    {"nexttoward", binary<std::nextafter>},

    {"sqrt", unary<std::sqrt>},
    {"cbrt", unary<std::cbrt>},
    {"pow", binary<std::pow>},
    {"hypot", binary<std::hypot>},
    {"exp", unary<std::exp>},
    {"exp2", unary<std::exp2>},
    {"exp10", unary<power_of_ten>},
    {"pow10", unary<power_of_ten>},
    {"expm1", unary<std::expm1>},
    {"log", unary<std::log>},
    {"log2", unary<std::log2>},
    {"log10", unary<std::log10>},
    {"log1p", unary<std::log1p>},

    {"sin", unary<std::sin>},
    {"cos", unary<std::cos>},
    {"tan", unary<std::tan>},
    {"asin", unary<std::asin>},
    {"acos", unary<std::acos>},
    {"atan", unary<std::atan>},
    {"atan2", binary<std::atan2>},
    {"sinh", unary<std::sinh>},
    {"cosh", unary<std::cosh>},
    {"tanh", unary<std::tanh>},
    {"asinh", unary<inverse_sinh>},
    {"acosh", unary<inverse_cosh>},
    {"atanh", unary<inverse_tanh>},

    {"gamma", unary<lgamma_lanczos>},
    {"lgamma", unary<lgamma_lanczos>},
    {"lgamma_r", two_results<lgamma_and_sign>},
    {"tgamma", unary<tgamma_lanczos>},
    {"erf", unary<erf_core>},
    {"erfc", unary<erfc_core>},
    {"j0", unary<of_order<bessel_jn, 0>>},
    {"j1", unary<of_order<bessel_jn, 1>>},
    {"jn", binary<of_any_order<bessel_jn>>},
    {"y0", unary<of_order<bessel_yn, 0>>},
    {"y1", unary<of_order<bessel_yn, 1>>},
    {"yn", binary<of_any_order<bessel_yn>>},
};

}  // namespace

NativeTable math_natives() { return MATH_NATIVES; }

}  // namespace zop
