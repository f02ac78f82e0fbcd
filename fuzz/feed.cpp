// Bytes in one format, read one value at a time as the input feed reads them, with the shortcuts that it takes: lists
// of annotations in JSON text and MessagePack typed while they are read, and BJData arrays whose bytes the decode
// takes. Each must give the bytes that the plain road gives.

#include "fuzz_format.h"
#include "vemk/api/write.h"
#include "vemk/bjdata/reader.h"
#include "vemk/jdata/jdata.h"
#include "vemk/json/reader.h"
#include "vemk/msgpack/reader.h"

namespace zop {
namespace {

/// The bytes of a decode, in a form that keeps every element type and every bit of a typed array, or its error.
std::string outcome(const Result<Value>& value) {
  if (!value) return "error: " + value.error().text();
  const Result<ByteBuffer> bytes = write_value(*value, {.format = DataFormat::Bjdata});
  return bytes ? std::string(as_text(bytes->bytes())) : "unwritable: " + bytes.error().text();
}

void check_typed_lists(Bytes bytes) {
  MsgpackReader reader({}, true);
  Result<LeadingValue> typed = reader.read_one(bytes);
  const Result<LeadingValue> plain = msgpack_read_one(bytes);
  if (typed.has_value() != plain.has_value()) fuzz_fail();
  if (!typed) {
    if (typed.error().text() != plain.error().text()) fuzz_fail();
    return;
  }
  if (typed->used != plain->used) fuzz_fail();
  if (reader.typed_lists().empty()) return;
  const std::optional<Value> decoded = jdata_decode_typed_lists(std::move(typed->value), reader.typed_lists());
  if (decoded && outcome(*decoded) != outcome(jdata_decode_tree(plain->value))) fuzz_fail();
}

void check_typed_json_lists(Bytes bytes) {
  const std::string_view text = as_text(bytes);
  JsonReader reader(FAITHFUL_JSON, true);
  Result<JsonItem> typed = reader.read_at(text, 0);
  const Result<JsonItem> plain = JsonReader(FAITHFUL_JSON).read_at(text, 0);
  if (typed.has_value() != plain.has_value()) fuzz_fail();
  if (!typed) {
    if (typed.error().text() != plain.error().text()) fuzz_fail();
    return;
  }
  const auto seen = [](const JsonItem& item) {
    return std::tuple(item.next, item.newlines_before_end, item.newlines, item.may_hold_keywords);
  };
  if (seen(*typed) != seen(*plain)) fuzz_fail();
  if (reader.typed_lists().empty()) {
    if (outcome(typed->value) != outcome(plain->value)) fuzz_fail();
    return;
  }
  const std::optional<Value> decoded = jdata_decode_typed_lists(std::move(typed->value), reader.typed_lists());
  if (decoded && outcome(*decoded) != outcome(jdata_decode_tree(plain->value))) fuzz_fail();
}

void check_taken_arrays(Bytes bytes) {
  const BjdataReadOptions options{.ubjson = fuzz_format() == DataFormat::Ubjson};
  std::vector<NdArray*> copied;
  Result<LeadingValue> read = bjdata_read_one(bytes, options, &copied);
  if (!read) return;
  const Result<Value> plain = jdata_decode_tree(bjdata_read_one(bytes, options)->value);
  if (outcome(jdata_decode_taking(std::move(read->value), copied)) != outcome(plain)) fuzz_fail();
}

}  // namespace
}  // namespace zop

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zop;
  if (fuzz_format() == DataFormat::Json) {
    check_typed_json_lists({data, size});
  } else if (fuzz_format() == DataFormat::Msgpack) {
    check_typed_lists({data, size});
  } else {
    check_taken_arrays({data, size});
  }
  return 0;
}
