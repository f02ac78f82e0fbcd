// A byte stream is an object whose only member, `_ByteStream_`, holds bytes in any form that a payload may take.
#include "platform/stack.h"
#include "vemk/jdata/decoders.h"
#include "vemk/jdata/member.h"
#include "vemk/jdata/payload.h"

namespace zop {

Decoded decode_byte_stream(DecodeWalk& walk, const Value& object) {
  const Value* member = jdata_member(object, "_ByteStream_");
  if (!member || object.object().size() != 1) return std::nullopt;
  std::optional<Value> decoded;
  if (member->is_object()) {
    bool changed = false;
    Value walked = TRY(with_stack([&] { return jdata_decode_walk_guarded(walk, *member, changed); }));
    if (changed) decoded = std::move(walked);
  }
  const PayloadBytes bytes = TRY(value_bytes(decoded ? *decoded : *member));
  NdArray array = TRY(ndarray_zeroed(ElementType::Byte, {bytes.bytes().size()}));
  copy_bytes(array.storage.mutable_bytes().data(), bytes.bytes());
  return value_from_ndarray(std::move(array));
}

}  // namespace zop
