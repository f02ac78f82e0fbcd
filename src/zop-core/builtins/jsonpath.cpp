// The natives that run JSONPath queries and write their normalized paths.
#include <cmath>

#include "platform/arithmetic.h"
#include "platform/bounded_cache.h"
#include "zop-core/builtins/table.h"
#include "zop-core/jsonpath/evaluate.h"
#include "zop-core/jsonpath/parse.h"
#include "zop-core/val/describe.h"
#include "zop-core/val/items.h"
#include "zop-core/val/scalar.h"
#include "zop-core/val/text.h"

namespace zop {
namespace {

/// How many parsed queries a thread keeps.
constexpr size_t MAX_CACHED_QUERIES = 257;

/// Shared, because the rest of the filter may empty the cache while the query is still giving outputs.
using SharedJsonPath = std::shared_ptr<const JsonPath>;

// The cache is keyed by the text as given, though the parser sees its lossy form. Only queries
// that parse are added, so a bad one is parsed, and fails, each time it is used.
EvalResult<SharedJsonPath> jsonpath_query_cached(const Value& text) {
  if (!text.is_string()) return eval_error("jsonpath query must be a string, not {}", value_error_text(text));
  thread_local BoundedCache<SharedJsonPath, std::string, KeyedHash, MAX_CACHED_QUERIES> cache;
  if (const SharedJsonPath* known = cache.find(text.text())) return *known;
  JsonPathResult<JsonPath> path = jsonpath_parse(lossy_text(text.string()));
  if (!path) return eval_error("{}", path.error());
  return cache.add(text.text(), std::make_shared<JsonPath>(*std::move(path)));
}

// All query texts are evaluated before the first query runs. Their results then follow one another
// in that order.
Outcome jsonpath(const NativeCall& call, Output input, const Stream& out) {
  const ValueList texts = TRY(call.values(0, input.value));
  return concatenate(texts.size(), out, [&](size_t i, bool) -> Outcome {
    const SharedJsonPath query = TRY(jsonpath_query_cached(texts[i]));
    // The evaluator's callback can only say whether to go on, so the result of the last put is
    // kept here. A failed put stops the walk and is passed on after it; a query without matches
    // leaves this a success.
    EvalResult<void> taken;
    jsonpath_eval_query(*query, input, [&](const Value& value, const TrackedPath& path) {
      taken = out.put({value, path});
      return taken.has_value();
    });
    TRY(std::move(taken));
    return NO_OUTPUT;
  });
}

// Writes a name in single quotes within brackets, so that it's becomes ['it\'s'].
void append_normalized_name(std::string& text, std::string_view name) {
  text += "['";
  for (const char byte : name) {
    // The two strings run in parallel: the position of a byte in the first picks its escape letter
    // from the second. A newline is at position 2, which gives 'n'.
    if (const size_t found = std::string_view("\b\t\n\f\r'\\").find(byte); found != std::string_view::npos) {
      text += {'\\', "btnfr'\\"[found]};
    } else if (static_cast<uint8_t>(byte) < 0x20) {
      text += fmt::format("\\u{:04x}", static_cast<uint8_t>(byte));
    } else {
      text += byte;
    }
  }
  text += "']";
}

/// None unless each key is a name or an index.
std::optional<std::string> normalized_path(const Array& keys) {
  std::string text = "$";
  for (const Value& key : keys) {
    if (key.is_string()) {
      append_normalized_name(text, lossy_text(key.string()));
      continue;
    }
    // A key that is neither a string nor a number is given -1, so the check below refuses it along
    // with negative, fractional, infinite and NaN indices.
    const double index = is_numeric(key) ? number_as_f64(key) : -1;
    if (index < 0 || !std::isfinite(index) || index != std::trunc(index)) return std::nullopt;
    text += fmt::format("[{}]", saturating_cast<uint64_t>(index));
  }
  return text;
}

// ["a", 0] gives $['a'][0], and an empty array gives $ alone. An input that is no list and a list
// with an unusable key fail with the same error.
EvalResult<Value> tojsonpath(Value input) {
  const std::optional<std::string> text = is_list(input) ? normalized_path(list_items(input)) : std::nullopt;
  if (!text) return value_error(input, "is not a path array");
  return string_from_str(*text);
}

}  // namespace

NativeTable jsonpath_natives() {
  static constexpr Native TABLE[] = {{"jsonpath", 1, jsonpath}, {"tojsonpath", tojsonpath}};
  return TABLE;
}

}  // namespace zop
