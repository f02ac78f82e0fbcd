// The named formats: @text, @json, @html, @uri, @csv, @tsv, @sh, @base64, @base64d, @base32 and @base32d.
#pragma once

#include <string_view>

#include "zop-core/val/error.h"

namespace zop {

/// `input` in the format that has this name, without its "@". An unknown name is an error.
EvalResult<String> apply_format(std::string_view name, const Value& input);

}  // namespace zop
