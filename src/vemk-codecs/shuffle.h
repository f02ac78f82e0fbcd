// The byte shuffle regroups `count` elements of `element_size` bytes into planes: plane k holds byte k of every
// element. Sizes that do not fit together are a fault of the caller and stop the program.
#pragma once

#include "platform/bytes.h"
#include "vemk-codecs/error.h"

namespace zop {

void shuffle(Bytes source, MutableBytes destination, size_t count, size_t element_size);
void unshuffle(Bytes source, MutableBytes destination, size_t count, size_t element_size);

/// `unshuffle` of planes that lie apart; only the first `count` bytes of each are read.
void unshuffle_planes(std::span<const Bytes> planes, MutableBytes destination, size_t count, size_t element_size);

/// Fills `destination`, on several threads, from pieces whose sizes add up to its own. With an `element_size` of 2 or
/// more they are unshuffled on the way, and the bytes after the last whole element are left as they are.
void join_pieces(std::span<const Bytes> pieces, MutableBytes destination, size_t element_size = 0);

}  // namespace zop
