#include "platform/fat/lzss_huffman.h"

#include <algorithm>
#include <cstring>

namespace dk::fat::lzh {

namespace {

constexpr uint32_t kRebuildAt = 0x8000;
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

// The input, a bit at a time, highest bit of each byte first; 0 past the end.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in) {}
  bool more() const { return at_ < in_.size() * 8; }
  unsigned bit() {
    const size_t byte = at_ / 8;
    const unsigned b = byte < in_.size() ? (in_[byte] >> (7 - at_ % 8)) & 1u : 0u;
    ++at_;
    return b;
  }
  unsigned bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }

 private:
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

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
    parent_[i] = parent_[i + 1] = j;
  }
  freq_[kNodes] = kAboveAll;
  parent_[kRoot] = 0;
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
  for (int i = 0; i < kNodes; ++i) {
    const int k = son_[i];
    if (k >= kNodes)
      parent_[k] = i;
    else
      parent_[k] = parent_[k + 1] = i;
  }
}

void AdaptiveTree::update(int symbol) {
  if (freq_[kRoot] == kRebuildAt) rebuild();
  int c = parent_[symbol + kNodes];
  do {
    const uint32_t k = ++freq_[c];
    if (k > freq_[c + 1]) {
      // Moves past every node of lower frequency: swaps with the last of them.
      int l = c + 1;
      while (k > freq_[l + 1]) ++l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      const int i = son_[c];
      parent_[i] = l;
      if (i < kNodes) parent_[i + 1] = l;
      const int j = son_[l];
      son_[l] = i;
      parent_[j] = c;
      if (j < kNodes) parent_[j + 1] = c;
      son_[c] = j;
      c = l;
    }
    c = parent_[c];
  } while (c != 0);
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
  std::array<uint8_t, kRingBytes> ring;
  ring.fill(' ');
  size_t r = kRingBytes - kLongestCopy;
  AdaptiveTree tree;
  BitReader bits(in);
  const size_t start = out.size();
  auto put = [&](uint8_t b) {
    out.push_back(b);
    ring[r] = b;
    r = (r + 1) % kRingBytes;
  };
  while (bits.more()) {
    int c = tree.child(kRoot);
    while (c < kNodes) c = tree.child(c + static_cast<int>(bits.bit()));
    const int symbol = c - kNodes;
    tree.update(symbol);
    if (symbol < 256) {
      if (out.size() - start >= limit) return Decoded::TooLarge;
      put(static_cast<uint8_t>(symbol));
      continue;
    }
    const unsigned first = bits.bits(8);
    const unsigned rest = bits.bits(table.bits[first] - 2);
    const unsigned low = ((first << (table.bits[first] - 2)) | rest) & 63u;
    const size_t distance = (static_cast<size_t>(table.upper[first]) << 6) | low;
    const size_t from = (r + kRingBytes - distance - 1) % kRingBytes;
    const size_t length = static_cast<size_t>(symbol - 256) + kShortestCopy;
    if (out.size() - start + length > limit) return Decoded::TooLarge;
    // Made as a byte at a time would make it: a copy from `distance + 1`
    // back reads the ring as it was for its first distance + 1 bytes, and
    // after them repeats what it made (a run of one byte, or of a few).
    const size_t at = out.size();
    out.resize(at + length);
    uint8_t* to = out.data() + at;
    const size_t period = distance + 1;
    const size_t fromRing = std::min(period, length);
    const size_t toRingEnd = std::min(fromRing, kRingBytes - from);
    std::memcpy(to, ring.data() + from, toRingEnd);
    std::memcpy(to + toRingEnd, ring.data(), fromRing - toRingEnd);
    for (size_t done = fromRing; done < length; done *= 2)
      std::memcpy(to + done, to, std::min(done, length - done));
    const size_t beforeEnd = std::min(length, kRingBytes - r);
    std::memcpy(ring.data() + r, to, beforeEnd);
    std::memcpy(ring.data(), to + beforeEnd, length - beforeEnd);
    r = (r + length) % kRingBytes;
  }
  return Decoded::Done;
}

}  // namespace dk::fat::lzh
