/*
 * Builds a Huffman tree from sorted leaves and keeps only their depths.
 */
#include "vemk-codecs/huffman_tree.h"

#include <algorithm>

namespace zop {

std::vector<HuffmanLeaf> huffman_leaves(std::span<const uint32_t> counts) {
  std::vector<HuffmanLeaf> leaves;
  leaves.reserve(counts.size());
  for (size_t symbol = 0; symbol < counts.size(); ++symbol) {
    if (counts[symbol] > 0) leaves.push_back({counts[symbol], static_cast<uint16_t>(symbol), 1});
  }
  if (leaves.size() < 2) return leaves;
  // The symbol in the low 16 bits makes the keys distinct, so the order of equal counts does not
  // hang on the sort.
  std::ranges::sort(leaves, {}, [](const HuffmanLeaf& leaf) { return uint64_t{leaf.count} << 16 | leaf.symbol; });

  // Inner nodes are made in order of weight, so they form a second sorted queue behind the leaves.
  struct Node {
    uint64_t weight;
    uint32_t parent;
    uint16_t depth;
  };
  std::vector<Node> nodes(2 * leaves.size() - 1);
  for (size_t i = 0; i < leaves.size(); ++i) nodes[i].weight = leaves[i].count;
  size_t next_leaf = 0;
  size_t next_inner = leaves.size();
  for (size_t parent = leaves.size(); parent < nodes.size(); ++parent) {
    for (int side = 0; side < 2; ++side) {
      // next_inner equals parent while no finished inner node is waiting, and then a leaf must be
      // taken.
      const bool take_leaf =
          next_leaf < leaves.size() && (next_inner == parent || nodes[next_leaf].weight <= nodes[next_inner].weight);
      Node& child = nodes[take_leaf ? next_leaf++ : next_inner++];
      child.parent = static_cast<uint32_t>(parent);
      nodes[parent].weight += child.weight;
    }
  }
  // A parent lies behind its children, so walking back from the root, whose depth is 0, meets it
  // first. Counts 1, 1, 2 give depths 2, 2, 1.
  for (size_t i = nodes.size() - 1; i-- > 0;) nodes[i].depth = nodes[nodes[i].parent].depth + 1;
  for (size_t i = 0; i < leaves.size(); ++i) leaves[i].depth = nodes[i].depth;
  return leaves;
}

}  // namespace zop
