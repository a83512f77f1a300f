// The fast LZSS-Huffman decoder against the plain one it replaced (a ring of
// 4096 bytes, a bit at a time, a byte at a time): on what the coder makes and
// on any bytes at all, both make the same output, stop at the same limit and
// say the same.
#include "diskette/lzss_huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "diskette/sector_image.h"
#include "teledisk_builder.h"

namespace dk::fat::lzh {
namespace {

// The tree as it first stood: each node's parent kept on its own, a count
// that moves a node looks for the last of its equals one node at a time.
class PlainTree {
 public:
  PlainTree() {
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
    freq_[kNodes] = 0xFFFF;
    parent_[kRoot] = 0;
  }
  int child(int node) const { return son_[node]; }
  int leafOf(int symbol) const { return parent_[symbol + kNodes]; }
  int parentOf(int node) const { return parent_[node]; }
  void update(int symbol) {
    if (freq_[kRoot] == 0x8000) rebuild();
    int c = parent_[symbol + kNodes];
    do {
      const unsigned k = ++freq_[c];
      if (k > freq_[c + 1]) {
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

 private:
  void rebuild() {
    int j = 0;
    for (int i = 0; i < kNodes; ++i)
      if (son_[i] >= kNodes) {
        freq_[j] = (freq_[i] + 1) / 2;
        son_[j] = son_[i];
        ++j;
      }
    for (int i = 0, n = kSymbols; n < kNodes; i += 2, ++n) {
      const unsigned f = freq_[i] + freq_[i + 1];
      int k = n - 1;
      while (f < freq_[k]) --k;
      ++k;
      for (int m = n; m > k; --m) {
        freq_[m] = freq_[m - 1];
        son_[m] = son_[m - 1];
      }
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
  std::array<unsigned, kNodes + 1> freq_{};
  std::array<int, kNodes + kSymbols> parent_{};
  std::array<int, kNodes> son_{};
};

struct Plain {
  Decoded result;
  std::vector<uint8_t> out;
};

// The decoder as it first stood: every step as the coding describes it.
Plain plainDecode(std::span<const uint8_t> in, size_t limit) {
  std::array<uint8_t, kRingBytes> ring;
  ring.fill(' ');
  size_t r = kRingBytes - kLongestCopy, at = 0;
  auto bit = [&] {
    const size_t byte = at / 8;
    const unsigned b = byte < in.size() ? (in[byte] >> (7 - at % 8)) & 1u : 0u;
    ++at;
    return b;
  };
  auto bits = [&](unsigned n) {
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  };
  // The distance's upper six bits by their code, in order of value.
  std::vector<PrefixCode> codes;
  for (unsigned v = 0; v < 64; ++v) codes.push_back(distanceCode(v));
  Plain p{Decoded::Done, {}};
  AdaptiveTree tree;
  while (at < in.size() * 8) {
    int c = tree.child(kRoot);
    while (c < kNodes) c = tree.child(c + static_cast<int>(bit()));
    const int symbol = c - kNodes;
    tree.update(symbol);
    std::vector<uint8_t> made;
    if (symbol < 256) {
      made.push_back(static_cast<uint8_t>(symbol));
    } else {
      unsigned code = 0, length = 0, upper = 64;
      while (upper == 64) {
        code = (code << 1) | bit();
        ++length;
        for (unsigned v = 0; v < 64; ++v)
          if (codes[v].bits == length && codes[v].value == code) upper = v;
      }
      const size_t distance = (size_t{upper} << 6) | bits(6);
      size_t from = (r + kRingBytes - distance - 1) % kRingBytes;
      for (int n = 0; n < symbol - 256 + static_cast<int>(kShortestCopy); ++n) {
        made.push_back(ring[from]);
        ring[r] = ring[from];  // a copy may read what it wrote
        r = (r + 1) % kRingBytes;
        from = (from + 1) % kRingBytes;
      }
      r = (r + kRingBytes - made.size()) % kRingBytes;
    }
    if (p.out.size() + made.size() > limit) return {Decoded::TooLarge, std::move(p.out)};
    for (uint8_t b : made) {
      p.out.push_back(b);
      ring[r] = b;
      r = (r + 1) % kRingBytes;
    }
  }
  return p;
}

void expectSame(std::span<const uint8_t> in, size_t limit, const std::string& what) {
  const Plain want = plainDecode(in, limit);
  std::vector<uint8_t> got = {1, 2, 3};  // what `out` held is kept
  const Decoded result = decode(in, limit, got);
  EXPECT_EQ(result, want.result) << what;
  ASSERT_EQ(got.size(), want.out.size() + 3) << what;
  EXPECT_TRUE(std::equal(want.out.begin(), want.out.end(), got.begin() + 3)) << what;
}

TEST(LzssHuffmanFast, MakesWhatThePlainDecoderMakes) {
  std::mt19937 random(2027);
  std::vector<uint8_t> noise(30000), runs, text, zeros(70000, 0);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  // Runs of every period from 1 to 70 (copies that repeat what they make,
  // shorter and longer than the pieces the fast copy takes).
  for (size_t period = 1; period <= 70; ++period)
    for (size_t i = 0; i < 400; ++i) runs.push_back(static_cast<uint8_t>('a' + (i % period)));
  const std::string line = "The quick brown fox jumps over the lazy dog. ";
  for (int i = 0; i < 2000; ++i) text.insert(text.end(), line.begin(), line.end() - (i % 11));
  const struct {
    const char* what;
    std::vector<uint8_t> coded;
  } cases[] = {
      {"nothing", {}},
      {"noise coded", fat::lzssHuffmanEncode(noise)},
      {"runs coded", fat::lzssHuffmanEncode(runs)},
      {"text coded", fat::lzssHuffmanEncode(text)},
      {"zeros coded (the tree rebuilt often)", fat::lzssHuffmanEncode(zeros)},
      // Bytes that were never coded: any bits are symbols, copies reach
      // into the preset blanks, the last symbol runs past the end.
      {"noise decoded", noise},
      {"a few bytes decoded", {0xFF, 0x00, 0xA5}},
      {"ones decoded", std::vector<uint8_t>(5000, 0xFF)},
  };
  for (const auto& c : cases) {
    expectSame(c.coded, kMaxUnpackedBytes, c.what);
    // Stopped at limits on the way (in a copy, at a literal, at the end).
    for (size_t limit : {size_t{0}, size_t{1}, size_t{59}, size_t{4097}, size_t{65537}})
      expectSame(c.coded, limit, std::string(c.what) + ", limit " + std::to_string(limit));
  }
}

// Both ways of counting a symbol shape the tree as the plain tree does:
// through runs of one symbol, even and skewed symbols, and the rebuilds at
// each 0x8000 counted.
TEST(LzssHuffmanFast, TheTreeChangesAsThePlainTreeChanges) {
  std::mt19937 random(1984);
  std::vector<int> symbols(kSymbols);
  std::iota(symbols.begin(), symbols.end(), 0);
  symbols.insert(symbols.end(), 5000, kSymbols - 1);
  for (int i = 0; i < 60000; ++i) symbols.push_back(static_cast<int>(random() % kSymbols));
  for (int i = 0; i < 60000; ++i) {
    // Mostly a few symbols, now and then any: nodes move far.
    const auto r = static_cast<unsigned>(random());
    symbols.push_back(r % 8 ? static_cast<int>(r % 5) * 61 : static_cast<int>(r % kSymbols));
  }
  PlainTree plain;
  AdaptiveTree counted, along;
  auto sameAs = [&](const AdaptiveTree& t, size_t step) {
    for (int node = 0; node < kNodes; ++node) {
      ASSERT_EQ(t.child(node), plain.child(node)) << "node " << node << " after " << step;
      if (node != kRoot) {
        ASSERT_EQ(t.parentOf(node), plain.parentOf(node)) << "node " << node << " after " << step;
      }
    }
    for (int s = 0; s < kSymbols; ++s) {
      ASSERT_EQ(t.leafOf(s), plain.leafOf(s)) << "symbol " << s << " after " << step;
    }
  };
  for (size_t step = 0; step < symbols.size(); ++step) {
    const int symbol = symbols[step];
    // The nodes from the root down to the symbol's leaf, as the decoder passes them.
    std::vector<int> path;
    for (int node = along.leafOf(symbol); node != kRoot; node = along.parentOf(node)) path.push_back(node);
    std::reverse(path.begin(), path.end());
    plain.update(symbol);
    counted.update(symbol);
    along.updateAlong(path);
    if (step < 3000 || step % 97 == 0 || step + 1 == symbols.size()) {
      sameAs(counted, step);
      sameAs(along, step);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(LzssHuffmanFast, AnyBytesDecodeAsThePlainDecoderDecodesThem) {
  std::mt19937 random(1985);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> in(random() % 3000);
    // Skewed bytes as well as even ones, so that some streams are mostly copies.
    const unsigned mask = round % 2 ? 0xFFu : 0x81u;
    for (uint8_t& b : in) b = static_cast<uint8_t>(random() & mask);
    expectSame(in, round % 3 ? kMaxUnpackedBytes : random() % 20000, "round " + std::to_string(round));
  }
}

}  // namespace
}  // namespace dk::fat::lzh
