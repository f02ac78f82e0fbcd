// base64 with the standard alphabet and padding of RFC 4648.
#pragma once

#include "platform/byte_buffer.h"
#include "vemk-codecs/error.h"

namespace zop {

/// Level 1 gives one unbroken line. From level 2 on a line feed follows each full line of 72 characters without
/// padding; from level 3 on, also any other last line.
ByteBuffer base64_encode(Bytes bytes, int level = 1);

/// Characters outside the alphabet, such as line breaks, are dropped.
CodecResult<ByteBuffer> base64_decode(Bytes text);

}  // namespace zop
