// How the program tells of failures: messages on standard error, and exit statuses.
#pragma once

#include <fmt/format.h>

#include <expected>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/try.h"

namespace zop {

inline constexpr int STATUS_FALSY_OUTPUT = 1;
inline constexpr int STATUS_USAGE = 2;  ///< also for files that cannot be opened, and for input that does not parse
inline constexpr int STATUS_COMPILE_ERROR = 3;
inline constexpr int STATUS_NO_OUTPUT = 4;
inline constexpr int STATUS_RUNTIME_ERROR = 5;  ///< also for output that cannot be encoded or written

/// A result, or the message for the user.
template <class T>
using Fallible = std::expected<T, std::string>;

template <class... Args>
std::unexpected<std::string> failure(fmt::format_string<Args...> format, Args&&... arguments) {
  return std::unexpected(fmt::format(format, std::forward<Args>(arguments)...));
}

/// `result` with the text of its `IoError` or `DataError`.
template <class T, class Error>
Fallible<T> explained(std::expected<T, Error> result) {
  if (!result) return std::unexpected(result.error().text());
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return *std::move(result);
  }
}

/// `result` with an error that reads like "cannot write a.json: Permission denied".
template <class T>
Fallible<T> explained(IoResult<T> result, std::string_view complaint, std::string_view path) {
  if (!result) return failure("{} {}: {}", complaint, path, result.error().text());
  return explained(std::move(result));
}

/// Writes a line to standard error, with U+FFFD in place of invalid UTF-8.
void eprint_line(std::string_view line);

/// The same after "zop: error: ".
void eprint_error(std::string_view message);

}  // namespace zop
