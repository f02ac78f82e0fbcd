/*
 * Builds the wording with which error messages name a value. The type name and a shortened JSON
 * text meet in value_error_text, and the functions after it wrap that text in a complaint. Those
 * return an unexpected error, so a caller can return the result directly.
 */
#include "zop-core/val/describe.h"

#include "platform/utf8.h"
#include "zop-core/fmt/printer.h"

namespace zop {

std::string_view language_type_name(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null: return "null";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::Number:
    case ValueKind::Bignum: return "number";
    case ValueKind::String: return "string";
    case ValueKind::Array:
    case ValueKind::NdArray: return "array";
    case ValueKind::Object: return "object";
    case ValueKind::Extension: return "extension";
  }
  std::unreachable();
}

std::string json_text_truncated(const Value& value, size_t limit) {
  constexpr std::string_view ELLIPSIS = "...";
  ByteBuffer buffer;
  // One byte past the limit is enough to tell a text that fits from one that must be cut.
  print_value(value, compact_print_options(), buffer,
              {.threshold = limit + 1, .take = [](ByteBuffer&) { return false; }});
  const std::string_view text = buffer.text();
  if (text.size() <= limit) return std::string(text);
  // With limit 14, the 15 bytes of [1,2,3,4,5,6,7] keep the first 11, and the dots bring the
  // result back to 14. Stepping back over continuation bytes drops a character that the cut would
  // split.
  size_t cut = limit - ELLIPSIS.size();
  while (cut > 0 && is_continuation_byte(text[cut])) --cut;
  return std::string(text.substr(0, cut)).append(ELLIPSIS);
}

std::string value_error_text(const Value& value) {
  constexpr size_t TEXT_LIMIT = 14;
  return fmt::format("{} ({})", language_type_name(value), json_text_truncated(value, TEXT_LIMIT));
}

std::unexpected<EvalError> value_error(const Value& value, std::string_view complaint) {
  return eval_error("{} {}", value_error_text(value), complaint);
}

std::unexpected<EvalError> pair_error(const Value& left, const Value& right, std::string_view complaint) {
  return eval_error("{} and {} {}", value_error_text(left), value_error_text(right), complaint);
}

std::unexpected<EvalError> cannot_iterate(const Value& value) {
  return eval_error("Cannot iterate over {}", value_error_text(value));
}

}  // namespace zop
