// A query, a NUL, and a JSON document: the query is parsed and, when the document reads, run on it.

#include "platform/utf8.h"
#include "split_input.h"
#include "vemk/json/reader.h"
#include "zop-core/jsonpath/evaluate.h"
#include "zop-core/jsonpath/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  const auto [query, document] = split_input<2>(data, size);
  if (!is_valid_utf8(query)) return 0;
  const JsonPathResult<JsonPath> path = jsonpath_parse(query);
  if (!path) return 0;
  const Result<Value> root = json_read_all(as_bytes(document), DOCUMENT_JSON);
  if (!root) return 0;
  size_t nodes = 0;
  jsonpath_eval_query(*path, plain_output(*root), [&](const Value&, const TrackedPath&) { return ++nodes < 100000; });
  return 0;
}
