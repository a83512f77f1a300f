#pragma once
// The LZSS-Huffman coding of TeleDisk's advanced compression, as stored files
// depend on it: a 4096-byte ring of past output, preset to blanks, the write
// position starting 60 bytes before its end. Each symbol is coded by an
// adaptive Huffman tree over 314 symbols: 0-255 a literal byte, 256-313 a copy
// of 3-60 bytes from the ring. A copy is followed by its distance back less
// one (0-4095): the upper six bits in a fixed prefix code (1 value of 3 bits,
// 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8, in order of value), the lower
// six bits plain. Bits are taken from each byte highest first.
//
// The tree starts with every symbol at frequency 1 and the leaves in symbol
// order; after each symbol its leaf's frequency and its ancestors' rise by
// one, a node moving up past those of lower frequency. When the root reaches
// 0x8000 the leaves' frequencies are halved (rounding up) and the tree is
// built anew.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dk::fat::lzh {

constexpr size_t kRingBytes = 4096;
constexpr size_t kLongestCopy = 60;
constexpr size_t kShortestCopy = 3;
constexpr int kSymbols = 256 + static_cast<int>(kLongestCopy - kShortestCopy) + 1;  // 314
constexpr int kNodes = 2 * kSymbols - 1;                                            // 627
constexpr int kRoot = kNodes - 1;
// The root's frequency at which the tree is built anew.
constexpr uint32_t kRebuildAt = 0x8000;

// The adaptive Huffman tree the coder and the decoder keep in step.
class AdaptiveTree {
 public:
  AdaptiveTree();
  // For a node: the index of its first child (the second follows it), or,
  // for a leaf, kNodes + its symbol. The root is kRoot.
  int child(int node) const { return son_[static_cast<size_t>(node)]; }
  // The leaf node of a symbol, and the parent of a node.
  int leafOf(int symbol) const { return parent_[static_cast<size_t>(symbol) + kNodes]; }
  int parentOf(int node) const { return parent_[static_cast<size_t>(node & ~1)]; }
  // Counts one more of `symbol`.
  void update(int symbol);
  // The same for the symbol reached from the root through `path`: each node
  // passed on the way down, the leaf last (what the decoder has at hand; the
  // count then climbs the same nodes without looking up their parents).
  void updateAlong(std::span<const int> path);

 private:
  void rebuild();
  void findLasts();
  // Counts one more at node `c` and each node above it.
  void climb(int c);
  // Node c counted once more and moved to stand after every node of its old
  // frequency; where it now stands.
  int countAt(int c);
  // The nodes stand in order of frequency, the root last; the siblings of
  // a pair stand side by side, the first at an even place.
  std::array<uint32_t, kNodes + 1> freq_{};
  // For the first sibling of a pair: its parent; for kNodes + a symbol: the
  // place of its leaf.
  std::array<int, kNodes + kSymbols> parent_{};
  std::array<int, kNodes> son_{};
  // For each frequency up to the root's: the place of the last node whose
  // frequency is at most it (the node a count moves past its equals to).
  std::array<uint16_t, kRebuildAt + 1> last_{};
};

// The fixed prefix code of a distance's upper six bits: its length in bits
// and its value (in the low bits).
struct PrefixCode {
  uint8_t bits;
  uint8_t value;
};
PrefixCode distanceCode(unsigned upperSix);

enum class Decoded {
  Done,      // every input bit used
  TooLarge,  // the output would pass the limit
};

// Decodes `in` into `out` (appended) until the input is used up; bits past
// its end read as 0. At most `limit` bytes are made.
Decoded decode(std::span<const uint8_t> in, size_t limit, std::vector<uint8_t>& out);

}  // namespace dk::fat::lzh
