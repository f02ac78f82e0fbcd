#pragma once

#include <expected>
#include <string>

#include "platform/try.h"

namespace zop {

struct SyntaxError {
  std::string message;
  size_t offset;  ///< in bytes from the start of the text

  std::string text() const { return message + " at offset " + std::to_string(offset); }
};

template <class T>
using SyntaxResult = std::expected<T, SyntaxError>;

}  // namespace zop
