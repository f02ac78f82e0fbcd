#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zop {

struct HuffmanLeaf {
  uint32_t count;
  uint16_t symbol;
  uint16_t depth;
};

/// The leaves of the Huffman tree of the symbols whose count is not 0, ordered by count and then by symbol. Of two
/// equal weights a leaf is joined first; a lone leaf has depth 1. Each format limits the depths in its own way.
std::vector<HuffmanLeaf> huffman_leaves(std::span<const uint32_t> counts);

}  // namespace zop
