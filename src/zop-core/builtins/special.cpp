#include "zop-core/builtins/special.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <ranges>
#include <string>
#include <utility>

#include "platform/decimal.h"

namespace zop {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

constexpr double PI = std::numbers::pi;
constexpr double TWO_OVER_PI = 0.6366197723675814;
constexpr double FOUR_OVER_PI = 1.2732395447351628;
constexpr double SQRT_HALF = 0.7071067811865476;
constexpr double SQRT_PI = 1.7724538509055159;
constexpr double TWO_OVER_SQRT_PI = 1.1283791670955126;
constexpr double SQRT_TWO_PI = 2.5066282746310002;
constexpr double LOG_SQRT_TWO_PI = 0.9189385332046727;

/// Above this, Hankel's asymptotic series is exact to the last digits.
constexpr double LARGE_ARGUMENT = 25;
/// Below this, the leading term of each power series is.
constexpr double TINY_ARGUMENT = 1e-30;

// Miller's recurrence runs down from an arbitrary small value and is scaled back whenever it nears overflow.
constexpr double MILLER_SEED = 1e-300;
constexpr double MILLER_CEILING = 1e250;
constexpr double MILLER_RESCALE = 1e-250;

/// Beyond this, erfc is below the smallest double.
constexpr double ERFC_UNDERFLOW = 27.3;

/// The values of a Bessel function at the orders 0 and 1.
struct FirstOrders {
  double zero;
  double one;
};

uint64_t magnitude(int64_t order) { return order < 0 ? -static_cast<uint64_t>(order) : static_cast<uint64_t>(order); }

/// Hankel's P and Q, summed until their terms vanish or begin to grow.
std::pair<double, double> hankel_series(int order, double x) {
  double term = 1, p = 1, q = 0, previous = INF;
  for (int k = 1; k < 60 && previous >= 1e-17; ++k) {
    term *= (4 * order * order - (2 * k - 1) * (2 * k - 1)) / (8 * k * x);
    if (std::abs(term) > previous || term == 0) break;
    (k % 2 == 1 ? q : p) += k % 4 < 2 ? term : -term;
    previous = std::abs(term);
  }
  return {p, q};
}

struct Asymptotic {
  FirstOrders j;
  FirstOrders y;
};

Asymptotic asymptotic_bessel(double x) {
  const auto [p0, q0] = hankel_series(0, x);
  const auto [p1, q1] = hankel_series(1, x);
  const double sum = (std::sin(x) + std::cos(x)) * SQRT_HALF;
  const double difference = (std::sin(x) - std::cos(x)) * SQRT_HALF;
  const double r = std::isfinite(PI * x) ? std::sqrt(2 / (PI * x)) : std::sqrt(TWO_OVER_PI) / std::sqrt(x);
  return {.j = {r * (p0 * sum - q0 * difference), r * (p1 * difference + q1 * sum)},
          .y = {r * (p0 * difference + q0 * sum), r * (q1 * difference - p1 * sum)}};
}

/// Stable for Y, and for J while the order is below `x`.
double recur_forward(FirstOrders first, uint64_t order, double x) {
  if (order == 0) return first.zero;
  auto [previous, current] = first;
  for (uint64_t k = 1; k < order && current != -INF; ++k) {
    if (k >= MAX_BESSEL_ORDER) return NOT_A_NUMBER;
    previous = std::exchange(current, 2 * static_cast<double>(k) / x * current - previous);
  }
  return current;
}

/// An even order so far above `reach` that the seed's error has died out by then.
uint64_t miller_start(double reach) {
  const auto start = static_cast<uint64_t>(30 + reach + std::sqrt(50 * reach));
  return start + start % 2;
}

/// Normalised by J0 + 2 (J2 + J4 + ...) = 1.
double miller_jn(uint64_t order, double x) {
  double above = 0, current = MILLER_SEED, even_sum = 0, wanted = 0;
  for (uint64_t k = miller_start(std::max(x, static_cast<double>(order))); k > 0; --k) {
    above = std::exchange(current, 2 * static_cast<double>(k) / x * current - above);
    if (k % 2 == 1 && k > 1) even_sum += current;
    if (k - 1 == order) wanted = current;
    if (std::abs(current) > MILLER_CEILING) {
      for (double* value : {&current, &above, &even_sum, &wanted}) *value *= MILLER_RESCALE;
    }
  }
  return wanted / (current + 2 * even_sum);
}

/// Whether the bound (x/2)^n / n!, by Stirling's formula, is below the smallest double.
bool jn_underflows(double n, double x) {
  const double log_factorial = 0.5 * std::log(2 * PI * n) + (std::log(n) * n - n);
  return n >= 2 && n > 2 * x && std::log(0.5 * x) * n - log_factorial < -746;
}

/// For a finite `x` that is not negative.
double positive_jn(uint64_t order, double x) {
  if (x < TINY_ARGUMENT) {
    double term = 1;
    for (uint64_t k = 1; k <= order && term != 0; ++k) term *= x / (2 * static_cast<double>(k));
    return term;
  }
  const auto n = static_cast<double>(order);
  if (jn_underflows(n, x)) return 0;
  if (order > MAX_BESSEL_ORDER) return NOT_A_NUMBER;
  return x > LARGE_ARGUMENT && x > n ? recur_forward(asymptotic_bessel(x).j, order, x) : miller_jn(order, x);
}

/// Neumann's expansions of Y0 and Y1 in the J of all orders, for `x` up to `LARGE_ARGUMENT`.
FirstOrders neumann_series(double x) {
  const size_t start = miller_start(std::max(x, 1.0));
  std::array<double, 94> j{};
  j[start] = MILLER_SEED;
  for (size_t k = start; k > 0; --k) {
    j[k - 1] = 2 * static_cast<double>(k) / x * j[k] - j[k + 1];
    if (std::abs(j[k - 1]) > MILLER_CEILING) {
      for (double& value : j) value *= MILLER_RESCALE;
    }
  }
  double even_sum = 0;
  for (size_t k = 2; k <= start; k += 2) even_sum += j[k];
  const double norm = j[0] + 2 * even_sum;
  for (double& value : j) value /= norm;

  double sum0 = 0, sum1 = 0;
  for (size_t k = 1; k <= start / 2; ++k) {
    const double signed_k = k % 2 == 0 ? static_cast<double>(k) : -static_cast<double>(k);
    sum0 += j[2 * k] / signed_k;
    sum1 += (j[2 * k - 1] - j[2 * k + 1]) / (2 * signed_k);
  }
  const double logarithm = TWO_OVER_PI * (std::log(0.5 * x) + std::numbers::egamma);
  return {logarithm * j[0] - FOUR_OVER_PI * sum0, logarithm * j[1] - TWO_OVER_PI * j[0] / x + FOUR_OVER_PI * sum1};
}

FirstOrders first_yn(double x) {
  if (x > LARGE_ARGUMENT) return asymptotic_bessel(x).y;
  if (x >= TINY_ARGUMENT) return neumann_series(x);
  return {TWO_OVER_PI * (std::log(x) - std::numbers::ln2 + std::numbers::egamma), -TWO_OVER_PI / x};
}

/// For a small `x` that is not negative.
double erf_series(double x) {
  const double square = x * x;
  double term = x, sum = x;
  for (int k = 1; term > sum * 1e-17; ++k) {
    term *= 2 * square / (2 * k + 1);
    sum += term;
  }
  return std::exp(-square) * TWO_OVER_SQRT_PI * sum;
}

/// The continued fraction by Lentz's method. Its terms are positive, so no denominator can vanish.
double erfc_fraction(double x) {
  if (x > ERFC_UNDERFLOW) return 0;
  double fraction = x, c = x, d = 0;
  for (int j = 1; j < 5000; ++j) {
    const double numerator = j / 2.0;
    d = 1 / (x + numerator * d);
    c = x + numerator / c;
    fraction *= c * d;
    if (std::abs(c * d - 1) < 1e-16) break;
  }
  return std::exp(-x * x) / (fraction * SQRT_PI);
}

struct Lanczos {
  double sum;
  double base;
};

/// The approximation with g = 7, for `x` from 0.5 on.
Lanczos lanczos(double x) {
  static constexpr double COEFFICIENTS[] = {676.5203681218851,    -1259.1392167224028,  771.3234287776531,
                                            -176.6150291621406,   12.507343278686905,   -0.13857109526572012,
                                            9.984369578019572e-6, 1.5056327351493116e-7};
  const double z = x - 1;
  double sum = 0.9999999999998099;
  for (int k = 1; const double coefficient : COEFFICIENTS) sum += coefficient / (z + k++);
  return {sum, z + 7.5};
}

/// Every factorial that a double can hold.
using FactorialTable = std::array<double, 171>;

/// Multiplies in decimal digits, so that each entry is rounded only once.
FactorialTable build_factorial_table() {
  FactorialTable table{1};
  std::string digits = "1";
  for (size_t k = 1; k < table.size(); ++k) {
    size_t carry = 0;
    for (char& digit : std::views::reverse(digits)) {
      carry += static_cast<size_t>(digit - '0') * k;
      digit = static_cast<char>('0' + carry % 10);
      carry /= 10;
    }
    if (carry > 0) digits.insert(0, std::to_string(carry));
    table[k] = parse_double(digits).value_or(INF);
  }
  return table;
}

bool is_integer(double x) { return x == std::trunc(x); }

}  // namespace

double bessel_jn(int64_t order, double x) {
  if (std::isnan(x)) return x;
  if (std::isinf(x)) return 0;
  const double value = positive_jn(magnitude(order), std::abs(x));
  return order % 2 != 0 && (order < 0) != (x < 0) ? -value : value;
}

double bessel_yn(int64_t order, double x) {
  if (std::isnan(x) || x < 0) return NOT_A_NUMBER;
  if (x == 0) return -INF;
  if (x == INF) return 0;
  const double value = recur_forward(first_yn(x), magnitude(order), x);
  return order % 2 != 0 && order < 0 ? -value : value;
}

double erf_core(double x) {
  if (std::isnan(x)) return x;
  const double size = std::abs(x);
  return std::copysign(size < 2.5 ? erf_series(size) : 1 - erfc_fraction(size), x);
}

double erfc_core(double x) {
  if (std::isnan(x)) return x;
  const double size = std::abs(x);
  const double tail = size < 0.75 ? 1 - erf_series(size) : erfc_fraction(size);
  return x < 0 ? 2 - tail : tail;
}

double lgamma_lanczos(double x) {
  if (std::isnan(x)) return x;
  if (x == 1 || x == 2) return 0;
  if (x == INF || (x <= 0 && is_integer(x))) return INF;
  if (x < 0.5) return std::log(std::abs(PI / std::sin(PI * x))) - lgamma_lanczos(1 - x);
  const auto [sum, base] = lanczos(x);
  return std::log(base) * (x - 0.5) + LOG_SQRT_TWO_PI - base + std::log(sum);
}

double tgamma_lanczos(double x) {
  if (x == 0) return std::copysign(INF, x);
  if (x > 171.7) return INF;
  if (std::isnan(x) || (x < 0 && is_integer(x))) return NOT_A_NUMBER;
  if (is_integer(x)) {
    static const FactorialTable factorials = build_factorial_table();
    return factorials[static_cast<size_t>(x) - 1];
  }
  if (x < 0.5) return PI / (std::sin(PI * x) * tgamma_lanczos(1 - x));
  // The power comes in two halves, so that nothing overflows before the product does.
  const auto [sum, base] = lanczos(x);
  const double half_power = std::pow(base, (x - 0.5) / 2);
  return std::exp(-base) * half_power * (SQRT_TWO_PI * half_power) * sum;
}

}  // namespace zop
