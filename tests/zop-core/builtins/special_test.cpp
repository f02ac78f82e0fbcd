/*
 * Checks the Bessel, error and gamma functions against the C library over wide ranges, within a
 * relative tolerance, and then pins values at poles, infinities and extreme orders. NaN results
 * need checks of their own, as is_close() rejects them.
 */
#include "zop-core/builtins/special.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zop {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// The equality test comes first because equal infinities or two zeros would make the ratio NaN. If
// zero is expected, only zero passes.
testing::AssertionResult is_close(double actual, double expected, double tolerance) {
  if (actual == expected || std::abs(actual / expected - 1) <= tolerance) return testing::AssertionSuccess();
  return testing::AssertionFailure() << actual << " is not " << expected;
}

TEST(Special, BesselFunctionsAgreeWithTheCLibrary) {
  for (const int order : {-3, -2, 0, 1, 2, 7, 40, 100, 1000}) {
    for (const double x : {1e-300, 1e-100, 1e-30, 1e-9, 0.5, 1.0, 10.0, 25.0, 25.5, 99.0, 2000.0, 1e308}) {
      SCOPED_TRACE(testing::Message() << order << ", " << x);
      EXPECT_TRUE(is_close(bessel_jn(order, x), jn(order, x), 1e-11));
      EXPECT_TRUE(is_close(bessel_jn(order, -x), jn(order, -x), 1e-11));
      // There is no negative x here, as yn is NaN there.
      EXPECT_TRUE(is_close(bessel_yn(order, x), yn(order, x), 1e-11));
    }
  }
}

TEST(Special, BesselFunctionsAtTheirLimits) {
  EXPECT_EQ(bessel_jn(0, 1), 0.7651976865579666);
  EXPECT_EQ(bessel_jn(1, 1), 0.44005058574493355);
  EXPECT_EQ(bessel_jn(0, 0), 1);
  // J of order -1 is minus J of order 1, so the result is -0.0, which EXPECT_EQ could not tell
  // from 0.
  EXPECT_TRUE(std::signbit(bessel_jn(-1, 0)));
  EXPECT_EQ(bessel_jn(3, -INF), 0);
  EXPECT_EQ(bessel_yn(0, 0), -INF);
  EXPECT_EQ(bessel_yn(0, INF), 0);
  EXPECT_TRUE(std::isnan(bessel_yn(0, -1)));
  // INT64_MIN has no positive counterpart in 64 bits, so the order cannot simply be negated.
  EXPECT_EQ(bessel_jn(INT64_MIN, 1), 0);
  EXPECT_EQ(bessel_yn(INT64_MAX, 1), -INF);
  EXPECT_TRUE(std::isnan(bessel_jn(INT64_MAX, 1e300)));
}

TEST(Special, ErrorFunctionsAgreeWithTheCLibrary) {
  for (const double size : {0.0, 1e-300, 0.5, 0.75, 1.0, 2.4, 2.5, 6.0, 26.0, 30.0, INF}) {
    for (const double x : {size, -size}) {
      EXPECT_TRUE(is_close(erf_core(x), std::erf(x), 1e-14)) << x;
      EXPECT_TRUE(is_close(erfc_core(x), std::erfc(x), 1e-13)) << x;
    }
  }
  EXPECT_TRUE(std::signbit(erf_core(-0.0)));
}

TEST(Special, GammaFunctionsAgreeWithTheCLibrary) {
  // Gamma still fits a double at 171.5 but overflows to infinity at 172. At 1 and 2 its logarithm
  // is zero, which must be hit exactly.
  for (const double x : {-20.25, -0.5, -0.0, 0.0, 1e-9, 0.5, 1.0, 2.0, 3.7, 100.0, 171.5, 172.0, INF}) {
    EXPECT_TRUE(is_close(tgamma_lanczos(x), std::tgamma(x), 1e-12)) << x;
    EXPECT_TRUE(is_close(lgamma_lanczos(x), std::lgamma(x), 1e-12)) << x;
  }
  // Gamma of 24 is 23!, and gamma of 171 is 170!, the largest factorial that a double can hold.
  EXPECT_EQ(tgamma_lanczos(24), 25852016738884976640000.0);
  EXPECT_EQ(tgamma_lanczos(171), 7.257415615307999e306);
  for (const double pole : {-2.0, -INF}) {
    EXPECT_TRUE(std::isnan(tgamma_lanczos(pole)));
    EXPECT_EQ(lgamma_lanczos(pole), INF);
  }
}

}  // namespace
}  // namespace zop
