// The Bessel, error and gamma functions. They are computed here, since C libraries differ widely on them.
#pragma once

#include <cstdint>

namespace zop {

/// The Bessel functions take one step for each order, and give NaN where that would be more steps than this.
inline constexpr uint64_t MAX_BESSEL_ORDER = 100'000'000;

double bessel_jn(int64_t order, double x);
double bessel_yn(int64_t order, double x);

double erf_core(double x);
double erfc_core(double x);

/// The logarithm of the magnitude of the gamma function.
double lgamma_lanczos(double x);
/// Correctly rounded for integers.
double tgamma_lanczos(double x);

}  // namespace zop
