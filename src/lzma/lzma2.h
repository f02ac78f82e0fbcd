// LZMA2 cuts LZMA data into chunks, so that bytes that do not compress can be stored. A chunk opens with a control
// byte:
//     0x00       the end
//     0x01       stored, after a dictionary reset    size - 1 (2 bytes), the bytes
//     0x02       stored
//     1rrsssss   LZMA                                low bits of size - 1 (2 bytes), packed size - 1 (2 bytes),
//                                                    the properties if they are new, the packed bytes
// Numbers are big-endian; sssss are the high bits of size - 1, and rr says how much is reset. Every LZMA chunk starts
// the range coder afresh.
#pragma once

#include "lzma/params.h"
#include "platform/byte_buffer.h"
#include "platform/byte_cursor.h"

namespace zop::lzma {

/// Appends the chunks for `input`, at most `MAX_INPUT_SIZE` bytes, and the end byte to `out`.
void lzma2_encode(Bytes input, const LzmaParams& params, ByteBuffer& out);

/// Reads chunks up to and including the end byte and appends their content to `out`. Fails on damaged data and when
/// `out` would grow beyond `limit`.
[[nodiscard]] bool lzma2_decode(ByteCursor& input, ByteBuffer& out, size_t limit);

}  // namespace zop::lzma
