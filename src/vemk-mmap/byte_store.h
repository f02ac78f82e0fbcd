#pragma once

#include <memory>

#include "platform/byte_buffer.h"

namespace zop {

/// Read-only input bytes, held jointly by their reader and by every view into them.
using ByteStore = std::shared_ptr<const ByteBuffer>;

/// A range of a `ByteStore`, which it keeps alive.
struct SharedView {
  ByteStore store;
  Bytes bytes;
};

}  // namespace zop
