#include "teledisk_builder.h"

#include <algorithm>
#include <map>

#include "diskette/lzss_huffman.h"
#include "diskette/teledisk.h"
#include "image_disk_builder.h"

namespace dk::fat {

namespace {

constexpr uint32_t kSector = 512;
constexpr uint8_t kSizeCode512 = 2;

class BitWriter {
 public:
  void put(unsigned value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) out_.push_back(0);
      if ((value >> i) & 1u) out_.back() = static_cast<uint8_t>(out_.back() | (0x80u >> used_));
      used_ = (used_ + 1) % 8;
    }
  }
  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
  int used_ = 0;
};

void putSymbol(lzh::AdaptiveTree& tree, BitWriter& w, int symbol) {
  std::vector<unsigned> path;  // leaf to root
  for (int node = tree.leafOf(symbol); node != lzh::kRoot; node = tree.parentOf(node))
    path.push_back(static_cast<unsigned>(node - tree.child(tree.parentOf(node))));
  for (auto bit = path.rbegin(); bit != path.rend(); ++bit) w.put(*bit, 1);
  tree.update(symbol);
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Method 1: runs of one 2-byte pattern, each a count and the pattern.
std::vector<uint8_t> repeatedPatterns(std::span<const uint8_t> s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    while (i + 2 * n + 1 < s.size() && s[i + 2 * n] == s[i] && s[i + 2 * n + 1] == s[i + 1]) ++n;
    put16(out, static_cast<uint32_t>(n));
    out.push_back(s[i]);
    out.push_back(s[i + 1]);
    i += 2 * n;
  }
  return out;
}

// Method 2: literal blocks and repeated 2-byte patterns.
std::vector<uint8_t> runs(std::span<const uint8_t> s) {
  std::vector<uint8_t> out, literal;
  auto flush = [&] {
    if (literal.empty()) return;
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(literal.size()));
    out.insert(out.end(), literal.begin(), literal.end());
    literal.clear();
  };
  for (size_t i = 0; i < s.size();) {
    size_t n = 1;
    while (n < 255 && i + 2 * n + 1 < s.size() && s[i + 2 * n] == s[i] && s[i + 2 * n + 1] == s[i + 1]) ++n;
    if (n >= 3) {
      flush();
      out.push_back(1);
      out.push_back(static_cast<uint8_t>(n));
      out.push_back(s[i]);
      out.push_back(s[i + 1]);
      i += 2 * n;
      continue;
    }
    literal.push_back(s[i]);
    literal.push_back(s[i + 1]);
    if (literal.size() >= 254) flush();
    i += 2;
  }
  flush();
  return out;
}

}  // namespace

std::vector<uint8_t> lzssHuffmanEncode(std::span<const uint8_t> in) {
  // Greedy matching through hash chains of the three bytes at each position.
  constexpr size_t kChain = 48;
  std::vector<int64_t> head(1 << 16, -1), previous(in.size(), -1);
  auto hash = [&](size_t i) { return ((in[i] << 8) ^ (in[i + 1] << 4) ^ in[i + 2]) & 0xFFFF; };
  auto insert = [&](size_t i) {
    if (i + 2 >= in.size()) return;
    const size_t h = static_cast<size_t>(hash(i));
    previous[i] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  lzh::AdaptiveTree tree;
  BitWriter w;
  for (size_t at = 0; at < in.size();) {
    size_t best = 0, from = 0;
    if (at + 2 < in.size()) {
      int64_t p = head[static_cast<size_t>(hash(at))];
      for (size_t tries = 0; p >= 0 && tries < kChain; ++tries, p = previous[static_cast<size_t>(p)]) {
        const size_t cand = static_cast<size_t>(p);
        if (at - cand > lzh::kRingBytes - lzh::kLongestCopy) break;  // as far back as TeleDisk reaches
        size_t n = 0;
        while (n < lzh::kLongestCopy && at + n < in.size() && in[cand + n] == in[at + n]) ++n;
        if (n > best) {
          best = n;
          from = cand;
        }
        if (best == lzh::kLongestCopy) break;
      }
    }
    if (best >= lzh::kShortestCopy) {
      putSymbol(tree, w, static_cast<int>(256 + best - lzh::kShortestCopy));
      const unsigned distance = static_cast<unsigned>(at - from - 1);
      const lzh::PrefixCode code = lzh::distanceCode(distance >> 6);
      w.put(code.value, code.bits);
      w.put(distance & 63u, 6);
      for (size_t k = 0; k < best; ++k) insert(at + k);
      at += best;
    } else {
      putSymbol(tree, w, in[at]);
      insert(at);
      ++at;
    }
  }
  // One byte more, so that a reader that fetches its next byte before it needs
  // the bits (libdsk does) still finds one after the last code.
  w.put(0, 8);
  return w.take();
}

std::optional<std::vector<uint8_t>> teleDiskTwin(std::span<const uint8_t> raw, const TeleDiskTwinOptions& o) {
  const auto geometry = standardGeometry(raw.size());
  if (!geometry) return std::nullopt;
  const auto [spt, heads] = *geometry;
  const uint32_t cylinders = static_cast<uint32_t>(raw.size() / (size_t{spt} * heads * kSector));
  const std::map<uint32_t, uint8_t> flags(o.flags.begin(), o.flags.end());

  std::vector<uint8_t> out = {static_cast<uint8_t>(o.advanced ? 't' : 'T'),
                              static_cast<uint8_t>(o.advanced ? 'd' : 'D'),
                              0,
                              0x5A,
                              0x15,
                              static_cast<uint8_t>(spt >= 15 ? 2 : 0),
                              static_cast<uint8_t>(spt >= 18   ? 4
                                                   : spt >= 15 ? 2
                                                               : 1),
                              static_cast<uint8_t>(o.comment.empty() ? 0 : 0x80),
                              0,
                              static_cast<uint8_t>(heads)};
  put16(out, teleDiskCrc(out));

  std::vector<uint8_t> body;
  if (!o.comment.empty()) {
    std::vector<uint8_t> block;
    put16(block, static_cast<uint32_t>(o.comment.size() + 1));
    block.insert(block.end(), {86, 1, 14, 10, 30, 42});  // 14 February 1986, 10:30:42
    for (char c : o.comment) block.push_back(c == '\n' ? 0 : static_cast<uint8_t>(c));
    block.push_back(0);
    put16(body, teleDiskCrc(block));
    body.insert(body.end(), block.begin(), block.end());
  }
  const std::vector<uint8_t> order = sectorOrder(spt, o.interleave);
  for (uint32_t c = 0; c < cylinders; ++c)
    for (uint32_t h = 0; h < heads; ++h) {
      const std::vector<uint8_t> track = {static_cast<uint8_t>(spt), static_cast<uint8_t>(c),
                                          static_cast<uint8_t>(h)};
      body.insert(body.end(), track.begin(), track.end());
      body.push_back(static_cast<uint8_t>(teleDiskCrc(track) & 0xFF));
      for (uint8_t id : order) {
        const uint32_t logical = (c * heads + h) * spt + (id - 1u);
        const auto sector = raw.subspan(size_t{logical} * kSector, kSector);
        const auto flag = flags.find(logical);
        const uint8_t f = flag == flags.end() ? 0 : flag->second;
        body.insert(body.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(h), id, kSizeCode512, f,
                                 static_cast<uint8_t>(teleDiskCrc(sector) & 0xFF)});
        if (f & 0x30) continue;
        int method = o.method >= 0 ? o.method : static_cast<int>(logical % 3);
        // Method 1 only where the sector is one pattern throughout, as
        // TeleDisk itself writes it (and other readers expect).
        if (method == 1 && o.method < 0 && repeatedPatterns(sector).size() != 4) method = 2;
        const std::vector<uint8_t> data = method == 0   ? std::vector<uint8_t>(sector.begin(), sector.end())
                                          : method == 1 ? repeatedPatterns(sector)
                                                        : runs(sector);
        put16(body, static_cast<uint32_t>(data.size() + 1));
        body.push_back(static_cast<uint8_t>(method));
        body.insert(body.end(), data.begin(), data.end());
      }
    }
  body.push_back(0xFF);
  if (o.advanced) body = lzssHuffmanEncode(body);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace dk::fat
