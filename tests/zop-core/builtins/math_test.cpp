/*
 * Calls the native math functions straight from their table, with arguments written as JSON, and
 * compares the JSON of the result or of the error. The first test pins exact results at edge
 * cases, and the second holds some functions to the C library's answers within a few units in the
 * last place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/json.h"
#include "zop-core/builtins/table.h"

namespace zop {
namespace {

/// Calls a native on the one value in `arguments`, or with the two or three as its arguments.
EvalResult<Value> call(std::string_view name, const Array& arguments) {
  // The name must be in the table, as the iterator is used unchecked.
  const NativeImpl& function = std::ranges::find(math_natives(), name, &Native::name)->function;
  // The argument count picks the signature, and std::get throws if the native is registered with
  // another one.
  if (arguments.size() == 1) return std::get<InputNative>(function)(arguments[0]);
  if (arguments.size() == 2) return std::get<TwoArgNative>(function)(Value(), arguments[0], arguments[1]);
  return std::get<ThreeArgNative>(function)(Value(), arguments[0], arguments[1], arguments[2]);
}

TEST(MathNatives, ExactResultsAndErrors) {
  // Some rows show where rounding matters. 9007199254740993 is 2^53 + 1, which no double holds, so
  // fabs gives the even neighbour. fma rounds once, so the excess of 0.1 over a tenth survives as
  // 5.55e-17. ldexp cuts its exponent to a whole number, 3 * 2^2 = 12 for 2.9, while scalb keeps
  // the fraction: 2^-1074 * 2^1074.5 is the root of 2.
  const std::array<std::string_view, 3> cases[] = {
      {"fabs", "[-9007199254740993]", "9007199254740992"},
      {"floor", "[2.50]", "2"},
      {"floor", "[null]", R"x("null (null) number required")x"},
      {"pow", R"(["a", true])", R"x("string (\"a\") number required")x"},
      {"fma", "[1, 2, []]", R"x("array ([]) number required")x"},
      {"fma", "[0.1, 10, -1]", "5.551115123125783e-17"},
      {"isnan", "[null]", "false"},
      {"isnan", "[NaN]", "true"},
      {"isinfinite", "[-Infinity]", "true"},
      {"isnormal", "[5e-324]", "false"},
      {"rint", "[2.5]", "2"},
      {"round", "[-2.5]", "-3"},
      {"modf", "[-3.5]", "[-0.5,-3]"},
      {"modf", "[Infinity]", "[NaN,Infinity]"},
      {"frexp", "[1e308]", "[0.5562684646268004,1024]"},
      {"frexp", "[-Infinity]", "[-Infinity,0]"},
      {"logb", "[1023.9999999999999]", "9"},
      {"logb", "[0]", "-Infinity"},
      {"significand", "[-5e-324]", "-1"},
      {"ldexp", "[3, 2.9]", "12"},
      {"ldexp", "[0.5, 1024]", "8.98846567431158e+307"},
      {"ldexp", "[5e-324, 1074]", "1"},
      {"ldexp", "[1, -1e300]", "0"},
      {"ldexp", "[1, NaN]", "NaN"},
      {"scalb", "[5e-324, 1074.5]", "1.4142135623730951"},
      {"fdim", "[NaN, 1]", "0"},
      {"fmin", "[NaN, 1]", "1"},
      {"fmax", "[1, NaN]", "1"},
      {"nextafter", "[0, -1]", "-5e-324"},
      {"remainder", "[7, 2]", "-1"},
      {"acosh", "[0.5]", "NaN"},
      {"lgamma_r", "[-1]", "[Infinity,1]"},
      {"jn", "[-1.9, 1]", "-0.44005058574493355"},
  };
  for (const auto& [name, arguments, expected] : cases) {
    const EvalResult<Value> result = call(name, from_json(arguments).array());
    EXPECT_EQ(to_json(result ? *result : result.error().value()), expected) << name << arguments;
  }
}

TEST(MathNatives, ComposedFunctionsAgreeWithTheCLibrary) {
  const auto at = [](std::string_view name, double x) { return call(name, {Value::from_f64(x)}).value(); };
  // At 1e308 a plain x * x would overflow, and at 1e-9 adding 1 would drop digits. Adding 2 for
  // acosh keeps its argument at 1 or more.
  for (const double x : {0.0, 1e-310, 1e-9, 0.5, 3.0, 1e308, std::numeric_limits<double>::infinity()}) {
    EXPECT_DOUBLE_EQ(at("asinh", -x).f64(), std::asinh(-x));
    EXPECT_DOUBLE_EQ(at("acosh", x + 2).f64(), std::acosh(x + 2));
  }
  EXPECT_DOUBLE_EQ(at("atanh", -0.5).f64(), std::atanh(-0.5));
  // The second item is the sign of gamma, which flips between neighbouring negative intervals.
  EXPECT_EQ(at("lgamma_r", -0.5).array()[1].f64(), -1);
  EXPECT_EQ(at("lgamma_r", -1.5).array()[1].f64(), 1);
}

}  // namespace
}  // namespace zop
