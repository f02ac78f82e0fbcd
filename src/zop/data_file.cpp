#include "zop/data_file.h"

#include "zop/input.h"

namespace zop {

Fallible<Value> parse_values_from_bytes(const std::string& path, ByteBuffer bytes, bool decode_jdata) {
  OpenedInput input(path, InputBuffer(std::move(bytes)), {.decode_jdata = decode_jdata, .only_with_keywords = false});
  Array values;
  while (true) {
    NextValue value = input.next();
    if (!value) return failure("{}: {}", input_name(path), value.error());
    if (!*value) return Value(std::move(values));
    values.push_back(**std::move(value));
  }
}

Fallible<Value> load_data_file(const std::string& path, bool decode_jdata) {
  return parse_values_from_bytes(path, TRY(read_input_file(path)), decode_jdata);
}

}  // namespace zop
