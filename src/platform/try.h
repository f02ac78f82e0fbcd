// Failures are returned as `std::expected`. The only exception that zop throws is `std::bad_alloc`.
#pragma once

#include <expected>
#include <utility>

/// Gives the value of a `std::expected`, or returns its error from the enclosing function.
#define TRY(...)                                             \
  ({                                                         \
    auto try_result = (__VA_ARGS__);                         \
    if (!try_result) [[unlikely]]                            \
      return std::unexpected(std::move(try_result).error()); \
    *std::move(try_result);                                  \
  })
