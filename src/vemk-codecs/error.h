/*
 * Gives the codecs a result type that holds either a value or an error message, and two helpers
 * that build the error half.
 */
#pragma once

#include <expected>
#include <string>

#include "platform/try.h"

namespace zop {

struct CodecError {
  std::string message;
};

template <class T>
using CodecResult = std::expected<T, CodecError>;

[[gnu::cold]] inline std::unexpected<CodecError> codec_error(std::string message) {
  return std::unexpected(CodecError{std::move(message)});
}

[[gnu::cold]] inline std::unexpected<CodecError> size_limit_error() {
  return codec_error("the decompressed data exceed the size limit");
}

}  // namespace zop
