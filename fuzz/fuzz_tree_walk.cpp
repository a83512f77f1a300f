// Any bytes as a raw diskette, through the tree walk, and any bytes as a run
// of long-name slots. The walk must not crash, hang, or read outside the
// medium; what it returns must be a tree (every entry's directory stands
// before it, one level up), within its bounds, its long names valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "diskette/directory_tree.h"
#include "diskette/long_name.h"

namespace {

using namespace dk::fat;

bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

void checkTree(const DirectoryTree& t, const TreeLimits& limits) {
  if (t.entries.size() > limits.maxEntries) std::abort();
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const TreeEntry& e = t.entries[i];
    if (e.parent >= static_cast<int32_t>(i)) std::abort();
    const unsigned want = e.parent < 0 ? 0u : t.entries[static_cast<size_t>(e.parent)].depth + 1u;
    if (e.depth != want || e.depth > limits.maxDepth) std::abort();
    if (e.parent >= 0 && !t.entries[static_cast<size_t>(e.parent)].isDirectory()) std::abort();
    if (!validUtf8(e.longName)) std::abort();
    (void)t.shortPath(i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  MemoryMedium medium(bytes);
  Volume volume;
  if (readVolume(medium, volume).isOk()) {
    const TreeLimits limits{8, 4096};
    const DirectoryTree t = readDirectoryTree(
        volume,
        [&](uint64_t offset, std::span<uint8_t> out) {
          if (!insideMedium(offset, out.size(), medium.size())) std::abort();
          return medium.read(offset, out).isOk();
        },
        limits);
    checkTree(t, limits);
  }
  // The first bytes as slots, in 32-byte steps, the next 32 as their entry.
  if (size >= 64) {
    LongNameAssembler names;
    size_t at = 0;
    for (; at + 64 <= size && at < size_t{32} * 21; at += 32) names.addSlot(data + at);
    if (!validUtf8(names.takeFor(data + at))) std::abort();
  }
  return 0;
}
