#include "diskette/lzss_huffman.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace dk::fat::lzh {

namespace {

constexpr uint32_t kAboveAll = 0xFFFF;  // the frequency past the root, higher than any

// The upper six bits of a distance by the first eight bits read (a code
// and the first bits after it), and the code's length.
struct DistanceTable {
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> bits{};
};

DistanceTable makeDistanceTable() {
  // How many values have a code of 3, 4, ... 8 bits, taken in order of value.
  constexpr std::array<int, 6> kValuesOfLength = {1, 3, 8, 12, 24, 16};
  DistanceTable t;
  size_t at = 0;
  uint8_t value = 0;
  for (size_t n = 0; n < kValuesOfLength.size(); ++n) {
    const uint8_t length = static_cast<uint8_t>(3 + n);
    const size_t span = size_t{1} << (8 - length);  // first bytes that start with the code
    for (int v = 0; v < kValuesOfLength[n]; ++v, ++value)
      for (size_t i = 0; i < span; ++i, ++at) {
        t.upper[at] = value;
        t.bits[at] = length;
      }
  }
  return t;
}

const DistanceTable& distanceTable() {
  static const DistanceTable table = makeDistanceTable();
  return table;
}

// The input, highest bit of each byte first, 0 past its end: up to 64 bits
// at hand, the next always in the top bit, topped up eight bytes at a time
// (the bits below those at hand are the input's next ones, or 0).
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in), total_(in.size() * 8) {}
  // Whether any bit of the input is still to be used.
  bool more() const { return loaded_ * 8 - have_ < total_; }
  // At least 57 bits at hand.
  void topUp() {
    if (have_ > 56) return;
    if (loaded_ + 8 <= in_.size()) {
      uint64_t next;
      std::memcpy(&next, in_.data() + loaded_, 8);
      if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
      bits_ |= next >> have_;
      const int bytes = (63 - have_) / 8;
      loaded_ += static_cast<size_t>(bytes);
      have_ += bytes * 8;
      return;
    }
    while (have_ <= 56) {
      const uint64_t b = loaded_ < in_.size() ? in_[loaded_] : 0;
      ++loaded_;
      bits_ |= b << (56 - have_);
      have_ += 8;
    }
  }
  // The next n bits (1-57), not used yet.
  unsigned peek(int n) const { return static_cast<unsigned>(bits_ >> (64 - n)); }
  void use(int n) {
    bits_ <<= n;
    have_ -= n;
  }
  // The next bit, used.
  unsigned bit() {
    if (have_ == 0) topUp();
    const unsigned b = static_cast<unsigned>(bits_ >> 63);
    use(1);
    return b;
  }

 private:
  std::span<const uint8_t> in_;
  size_t total_;
  size_t loaded_ = 0;  // bytes taken into bits_ (past the end counts too)
  uint64_t bits_ = 0;
  int have_ = 0;
};

// How many bytes past a copy's end it may write (the output has that room).
constexpr size_t kSlack = 16;

// `length` bytes made at `to` (`made` bytes into the output), each the one
// `period` back, as a byte at a time would make them; a byte before the
// output's start is a blank (the ring's preset). Up to kSlack bytes past
// them are overwritten.
void copyBack(uint8_t* to, size_t made, size_t period, size_t length) {
  if (period > made) {
    // Reaches into the preset blanks: only in the first ring's worth of output.
    const uint8_t* output = to - made;
    for (size_t i = 0; i < length; ++i) to[i] = period > made + i ? uint8_t{' '} : output[made + i - period];
    return;
  }
  const uint8_t* from = to - period;
  if (period >= kSlack) {
    // In pieces of kSlack bytes, each made from bytes made before it.
    for (size_t i = 0; i < length; i += kSlack) std::memcpy(to + i, from + i, kSlack);
  } else if (period == 1) {
    std::memset(to, *from, length);
  } else {
    for (size_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

}  // namespace

AdaptiveTree::AdaptiveTree() {
  for (int i = 0; i < kSymbols; ++i) {
    freq_[i] = 1;
    son_[i] = i + kNodes;
    parent_[i + kNodes] = i;
  }
  for (int i = 0, j = kSymbols; j <= kRoot; i += 2, ++j) {
    freq_[j] = freq_[i] + freq_[i + 1];
    son_[j] = i;
    parent_[i] = j;
  }
  freq_[kNodes] = kAboveAll;
  parent_[kRoot] = 0;
  findLasts();
}

void AdaptiveTree::rebuild() {
  // The leaves, in the order they stand, with half their frequency.
  int j = 0;
  for (int i = 0; i < kNodes; ++i)
    if (son_[i] >= kNodes) {
      freq_[j] = (freq_[i] + 1) / 2;
      son_[j] = son_[i];
      ++j;
    }
  // Pairs from the bottom up, each new node put where its frequency belongs.
  for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
    const uint32_t f = freq_[i] + freq_[i + 1];
    int k = n - 1;
    while (f < freq_[k]) --k;
    ++k;
    std::copy_backward(freq_.begin() + k, freq_.begin() + n, freq_.begin() + n + 1);
    std::copy_backward(son_.begin() + k, son_.begin() + n, son_.begin() + n + 1);
    freq_[k] = f;
    son_[k] = i;
  }
  for (int i = 0; i < kNodes; ++i) parent_[son_[i]] = i;
  findLasts();
}

void AdaptiveTree::findLasts() {
  int at = 0;
  for (uint32_t v = 0; v <= freq_[kRoot]; ++v) {
    while (at < kRoot && freq_[at + 1] <= v) ++at;
    last_[v] = static_cast<uint16_t>(freq_[at] <= v ? at : 0xFFFF);  // 0xFFFF: below every node
  }
}

int AdaptiveTree::countAt(int c) {
  const uint32_t k = ++freq_[c];
  // The last node of c's old frequency: c itself, or the one it swaps with.
  // Either way one node fewer stands at that frequency or below.
  const int l = last_[k - 1];
  last_[k - 1] = static_cast<uint16_t>(l - 1);
  if (l == c) return c;
  freq_[c] = freq_[l];
  freq_[l] = k;
  const int i = son_[c], j = son_[l];
  son_[l] = i;
  son_[c] = j;
  parent_[i] = l;
  parent_[j] = c;
  return l;
}

void AdaptiveTree::climb(int c) {
  do {
    c = parent_[countAt(c) & ~1];
  } while (c != 0);  // past the root (no node has the node at 0 as its parent)
  last_[freq_[kRoot]] = kRoot;
}

void AdaptiveTree::update(int symbol) {
  if (freq_[kRoot] == kRebuildAt) rebuild();
  climb(parent_[symbol + kNodes]);
}

void AdaptiveTree::updateAlong(std::span<const int> path) {
  if (freq_[kRoot] == kRebuildAt) {
    update(son_[static_cast<size_t>(path.back())] - kNodes);
    return;
  }
  for (size_t n = path.size(); n-- > 0;) {
    const int c = path[n];
    const int l = countAt(c);
    if (l != c) {
      // Moved: its parents are no longer those passed on the way down.
      climb(parent_[l & ~1]);
      return;
    }
  }
  // The root, above every other node.
  const uint32_t k = ++freq_[kRoot];
  last_[k - 1] = static_cast<uint16_t>(kRoot - 1);
  last_[k] = kRoot;
}

PrefixCode distanceCode(unsigned upperSix) {
  const DistanceTable& t = distanceTable();
  const auto first = std::find(t.upper.begin(), t.upper.end(), static_cast<uint8_t>(upperSix & 63));
  const size_t at = static_cast<size_t>(first - t.upper.begin());
  const uint8_t bits = t.bits[at];
  return {bits, static_cast<uint8_t>(at >> (8 - bits))};
}

Decoded decode(std::span<const uint8_t> in, size_t limit, std::vector<uint8_t>& out) {
  const DistanceTable& table = distanceTable();
  AdaptiveTree tree;
  BitReader bits(in);
  // Made straight into `out`: the ring is the output's last 4096 bytes (and
  // blanks before its start). `out` grows ahead of what is made, by halves
  // of what it holds, and is cut to it at the end.
  const size_t start = out.size();
  size_t made = 0, room = 0;
  uint8_t* at = nullptr;
  constexpr size_t kMostMade = kLongestCopy + kSlack;  // by one symbol
  auto roomFor = [&](size_t n) {
    if (made + n <= room) return;
    room = std::min(std::min(limit, SIZE_MAX - kMostMade) + kMostMade,
                    std::max<size_t>({made + n, room + room / 2, size_t{1} << 16}));
    out.resize(start + room);
    at = out.data() + start + made;
  };
  Decoded result = Decoded::Done;
  std::array<int, kSymbols> path;  // a leaf lies at most kSymbols - 1 nodes below the root
  while (bits.more()) {
    bits.topUp();
    size_t depth = 0;
    int c = tree.child(kRoot);
    while (c < kNodes) {
      const int node = c + static_cast<int>(bits.bit());
      path[depth++] = node;
      c = tree.child(node);
    }
    const int symbol = c - kNodes;
    tree.updateAlong(std::span<const int>(path.data(), depth));
    if (symbol < 256) {
      if (made >= limit) {
        result = Decoded::TooLarge;
        break;
      }
      roomFor(kMostMade);
      *at++ = static_cast<uint8_t>(symbol);
      ++made;
      continue;
    }
    bits.topUp();
    const unsigned first = bits.peek(8);
    const int codeBits = table.bits[first] + 6;  // the upper six bits' code, then the lower six
    const size_t distance = (static_cast<size_t>(table.upper[first]) << 6) | (bits.peek(codeBits) & 63u);
    bits.use(codeBits);
    const size_t length = static_cast<size_t>(symbol - 256) + kShortestCopy;
    if (made + length > limit) {
      result = Decoded::TooLarge;
      break;
    }
    roomFor(kMostMade);
    copyBack(at, made, distance + 1, length);
    at += length;
    made += length;
  }
  out.resize(start + made);
  return result;
}

}  // namespace dk::fat::lzh
