// From the text of a YAML scalar to its value.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vemk/json/reader.h"
#include "vemk/value/value.h"

namespace zop::yaml {

/// The null, boolean or number that a plain scalar stands for; none if it is a string.
std::optional<Value> yaml_resolve_plain_scalar(std::string_view text, const JsonReadOptions& options);

/// Turns each line break into a space, and each run of them into one break fewer.
std::string yaml_fold_plain(std::string_view text);

/// Takes the quoted scalar off the front of `text`. The error is a message without a position.
std::expected<std::string, std::string> yaml_parse_quoted(std::string_view& text);

/// What the header of a block scalar says.
struct BlockScalarStyle {
  enum class Chomping : uint8_t { Clip, Strip, Keep };

  bool folded = false;
  Chomping chomping = Chomping::Clip;
  int indentation = 0;  ///< 0 when the first line is to tell
};

std::optional<BlockScalarStyle> parse_block_scalar_header(std::string_view header);

/// The text of a block scalar whose lines have lost their indentation.
std::string join_block_scalar(std::span<const std::string_view> lines, BlockScalarStyle style);

}  // namespace zop::yaml
