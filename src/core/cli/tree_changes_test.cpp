// How two readings of a tree are paired and what counts as a change, on
// trees made by hand: the cases the commands' tests do not reach.
#include "cli/tree_changes.h"

#include <gtest/gtest.h>

#include "hashing/content_hash.h"

namespace dk {
namespace {

constexpr uint8_t kDirectory = 0x10;

IndexedEntry entry(const std::string& name, uint32_t size, uint8_t attributes = 0x20, int32_t parent = -1) {
  IndexedEntry e;
  e.name = name, e.size = size, e.attributes = attributes, e.parent = parent;
  e.depth = parent < 0 ? 0 : 1;
  e.date = 0x1CA6, e.time = 0x5280;
  return e;
}

// A tree whose files hold digests of `fill` repeated (when hashed) and an image of `image`.
IndexedDiskette tree(std::vector<IndexedEntry> entries, bool hashed, uint8_t fill = 1, uint8_t image = 1) {
  IndexedDiskette d;
  d.entries = std::move(entries);
  d.hashed = hashed;
  if (!hashed) return d;
  for (IndexedEntry& e : d.entries)
    if ((e.attributes & kDirectory) == 0) e.digests = hashing::hashBytes(std::vector<uint8_t>(e.size, fill));
  d.imageDigests = hashing::hashBytes(std::vector<uint8_t>(512, image));
  return d;
}

std::string said(const IndexedDiskette& before, const IndexedDiskette& now, const TreeChanges& c) {
  std::string out;
  for (size_t i : c.added) out += "+" + shownEntry(now, i) + ";";
  for (size_t i : c.removed) out += "-" + shownEntry(before, i) + ";";
  for (const TreeChange& f : c.changed) out += "~" + shownEntry(now, f.now) + ": " + f.what + ";";
  if (!c.imageChange.empty()) out += "image;";
  return out;
}

TEST(TreeChanges, PairsByPathAndKindAndNamesOnlyWhatTheReadingsCanTell) {
  IndexedEntry later = entry("A.TXT", 10);
  later.date = 0x1CA7;
  const std::string sha = [] {
    return hashing::hashBytes(std::vector<uint8_t>(10, 1)).sha1Hex() + " -> " +
           hashing::hashBytes(std::vector<uint8_t>(10, 2)).sha1Hex();
  }();
  const struct {
    const char* what;
    IndexedDiskette before, now;
    std::string changes;
  } cases[] = {
      {"a file that became a directory", tree({entry("X.DAT", 3)}, false),
       tree({entry("X.DAT", 0, kDirectory)}, false), "+X.DAT (directory);-X.DAT;"},
      {"two entries of one path pair in their order", tree({entry("A.TXT", 1), entry("A.TXT", 2)}, false),
       tree({entry("A.TXT", 1), entry("A.TXT", 2)}, false), ""},
      {"a file in a folder of the same name as a root file",
       tree({entry("A.TXT", 1), entry("SUB", 0, kDirectory), entry("A.TXT", 1, 0x20, 1)}, false),
       tree({entry("A.TXT", 1), entry("SUB", 0, kDirectory), entry("A.TXT", 2, 0x20, 1)}, false),
       "~\\SUB\\A.TXT: size 1 -> 2;"},
      {"another size: the size says it, not the bytes", tree({entry("A.TXT", 10)}, true, 1),
       tree({entry("A.TXT", 11)}, true, 2), "~A.TXT: size 10 -> 11;"},
      {"other bytes and another date", tree({entry("A.TXT", 10)}, true, 1), tree({later}, true, 2),
       "~A.TXT: date 1994-05-06 -> 1994-05-07, contents sha1 " + sha + ";"},
      {"a file changed and the image with it: no image line", tree({entry("A.TXT", 10)}, true, 1, 1),
       tree({entry("A.TXT", 10)}, true, 2, 2), "~A.TXT: contents sha1 " + sha + ";"},
      {"only the image", tree({entry("A.TXT", 10)}, true, 1, 1), tree({entry("A.TXT", 10)}, true, 1, 2),
       "image;"},
      {"catalogued without hashes: no bytes compared", tree({entry("A.TXT", 10)}, false),
       tree({entry("A.TXT", 10)}, true, 2, 2), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TreeChanges changes = compareTrees(c.before, c.now);
    EXPECT_EQ(said(c.before, c.now, changes), c.changes);
    EXPECT_EQ(changes.none(), c.changes.empty());
  }
}

}  // namespace
}  // namespace dk
