/*
 * Parses JSON text with the shared reader, giving it the trimmed text only for a bare "nan" or
 * "-nan", and turns a failure into its message.
 */
#include "zop-core/fmt/parse_json.h"

#include "platform/utf8.h"
#include "vemk/json/reader.h"

namespace zop {

std::expected<Value, std::string> parse_json_text(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  const bool is_nan = trimmed == "nan" || trimmed == "-nan";
  Result<Value> value = json_read_all(as_bytes(is_nan ? trimmed : text), FAITHFUL_JSON);
  if (!value) return std::unexpected(value.error().text());
  return *std::move(value);
}

}  // namespace zop
