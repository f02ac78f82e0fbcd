// Files whose values are wanted all at once: those of --slurpfile, and data modules.
#pragma once

#include <string>

#include "vemk/value/value.h"
#include "zop/messages.h"

namespace zop {

/// An array of the values in `bytes`, which are the content of the file at `path`; a message of bad content names the
/// file.
Fallible<Value> parse_values_from_bytes(const std::string& path, ByteBuffer bytes, bool decode_jdata);

Fallible<Value> load_data_file(const std::string& path, bool decode_jdata);

}  // namespace zop
