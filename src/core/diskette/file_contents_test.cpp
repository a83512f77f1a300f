// File contents through their cluster chains: every file at any depth hashes
// as its bytes, on FAT12 and FAT16; a chain that breaks leaves that one file
// unreadable with the cluster where it broke; a medium that fails, a byte
// flipped and a hostile pile of cross-links.
#include "diskette/file_contents.h"

#include <gtest/gtest.h>

#include <set>

#include "fixture_support.h"
#include "image_builder.h"

namespace dk::fat {
namespace {

using hashing::Digests;
using hashing::hashBytes;

// Volume and tree come from the same medium and stay together, because hashTreeFiles takes both
// and its results line up with this tree's entries.
struct Read {
  Volume volume;
  DirectoryTree tree;
};

Read readAll(Medium& medium) {
  VolumeRead v = readVolumeOf(medium);
  // A fatal assertion cannot stand in a function that returns a value, so a failed volume read is
  // only recorded and the tree walk still runs on whatever volume came back.
  EXPECT_TRUE(v.status.isOk());
  Read r;
  r.volume = v.volume;
  // The lambda turns each Status into a bool, so the walk learns that a read failed but not why.
  r.tree = readDirectoryTree(
      r.volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); });
  return r;
}

// Gives the tests their own FatTable, used to work out where a cluster lies in the image bytes.
std::optional<FatTable> fatOf(const std::vector<uint8_t>& image) {
  MemoryMedium m(image);
  const VolumeRead v = readVolumeOf(m);
  return FatTable::read(v.volume.geometry,
                        [&](uint64_t offset, std::span<uint8_t> out) { return m.read(offset, out).isOk(); });
}

// Paths are matched in the form shortPath gives, with backslashes, although the builder takes
// forward slashes. An unknown path records a failure and returns 0, so the calling test carries on
// with the first entry.
size_t indexOf(const DirectoryTree& tree, const std::string& path) {
  for (size_t i = 0; i < tree.entries.size(); ++i)
    if (tree.shortPath(i) == path) return i;
  ADD_FAILURE() << "no " << path;
  return 0;
}

// The bytes of a file the builder laid out in one run of clusters.
Digests builtDigests(const std::vector<uint8_t>& image, const FatTable& fat, const TreeEntry& e) {
  // The slice is e.size bytes long, so the unused rest of the last cluster stays out of the hash.
  // It is right only for a file stored in consecutive clusters; callers treat an empty file apart.
  return hashBytes(std::span<const uint8_t>(image).subspan(fat.clusterOffset(e.cluster), e.size));
}

// Sets FAT12 entry `cluster` of both FATs of a 1.44M image to `value`.
void setFat12(std::vector<uint8_t>& image, uint32_t cluster, uint16_t value) {
  // Both copies get the same value so that they never disagree. With nine sectors a FAT, the
  // second copy starts at 512 + 4608 = 5120.
  for (const size_t fatStart : {size_t{512}, size_t{512 + 9 * 512}}) {
    // Two entries share three bytes, so entry n starts at byte n * 3 / 2. Entry 2 starts at byte 3
    // and takes the low 12 bits of the word there; entry 3 starts at byte 4 and takes the high 12.
    // The mask keeps the four bits that belong to the neighbouring entry.
    uint8_t* p = &image[fatStart + cluster * 3 / 2];
    uint16_t v = get16(p);
    v = (cluster & 1) ? static_cast<uint16_t>((v & 0x000F) | (value << 4))
                      : static_cast<uint16_t>((v & 0xF000) | (value & 0x0FFF));
    put16(p, v);
  }
}

// A cluster is one 512-byte sector here, so SLOT1.DAT fills exactly five clusters, PAC.COM takes
// 69, and LAST.TXT takes two, the second holding a single byte. The tests below depend on these
// lengths when they break a chain or pick a cluster.
std::vector<uint8_t> treeImage() {
  return mustBuild(ImageBuilder(DiskFormat::k1440K)
                       .label("CONTENTS")
                       .file("README.TXT", 1000, dosDate(1990, 1, 2), dosTime(3, 4))
                       .file("EMPTY.DAT", 0, dosDate(1990, 1, 2), dosTime(3, 4))
                       .dir("GAMES", dosDate(1990, 1, 2), 0)
                       .dir("GAMES/SAVES", dosDate(1990, 1, 2), 0)
                       .file("GAMES/SAVES/SLOT1.DAT", 5 * 512, dosDate(1990, 1, 2), dosTime(3, 4))
                       .file("GAMES/PAC.COM", 35'000, dosDate(1984, 11, 2), dosTime(21, 15))
                       .file("LAST.TXT", 513, dosDate(1990, 1, 2), dosTime(3, 4)));
}

TEST(FileContents, EveryFileAtAnyDepthHashesAsItsBytesOnFat12AndFat16) {
  const struct {
    const char* name;
    ImageBuilder builder;
  } kVolumes[] = {
      {"1.44M", ImageBuilder(DiskFormat::k1440K)},
      {"720K, two sectors a cluster", ImageBuilder(DiskFormat::k720K)},
      {"FAT16, four sectors a cluster", ImageBuilder::fat16(65536, 4, 512)},
  };
  for (const auto& v : kVolumes) {
    SCOPED_TRACE(v.name);
    // The table is const and adding files changes a builder, so each round fills a copy.
    ImageBuilder b = v.builder;
    // The sizes sit on the edges: no bytes, one byte, 2048 bytes that exactly fill one cluster on
    // the FAT16 volume and two on the 720K one, and 200,001 bytes that leave the last cluster
    // partly used on all three.
    b.file("ROOT.BIN", 3000, dosDate(1990, 1, 2), 0)
        .file("ZERO", 0, dosDate(1990, 1, 2), 0)
        .dir("SUB", dosDate(1990, 1, 2), 0)
        .dir("SUB/DEEPER", dosDate(1990, 1, 2), 0)
        .file("SUB/DEEPER/ONE.BYT", 1, dosDate(1990, 1, 2), 0)
        .file("SUB/EXACT.CLU", 2048, dosDate(1990, 1, 2), 0)
        .file("SUB/LARGE.BIN", 200'001, dosDate(1990, 1, 2), 0);
    const std::vector<uint8_t> image = mustBuild(b);
    MemoryMedium medium(image);
    const Read r = readAll(medium);
    const std::optional<FatTable> fat = fatOf(image);
    ASSERT_TRUE(fat);
    const std::vector<FileContent> got = hashTreeFiles(medium, r.volume, r.tree);
    // Results run parallel to tree.entries, directories included, so one index serves both.
    ASSERT_EQ(got.size(), r.tree.entries.size());
    size_t files = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(r.tree.shortPath(i));
      const TreeEntry& e = r.tree.entries[i];
      EXPECT_FALSE(got[i].unreadable()) << contentBreakText(got[i].broken);
      // A directory has no digests, yet it does not count as unreadable.
      if (e.isDirectory()) {
        EXPECT_FALSE(got[i].digests);
        continue;
      }
      ++files;
      ASSERT_TRUE(got[i].digests);
      EXPECT_EQ(got[i].digests->size, e.size);
      // An empty file has no cluster to slice from, so it is held against the hash of no bytes.
      EXPECT_EQ(*got[i].digests, e.size == 0 ? hashBytes({}) : builtDigests(image, *fat, e));
    }
    // The loop checks only the entries it finds; this count catches a walk that lost some of the
    // five files.
    EXPECT_EQ(files, 5u);
    // The same with the FAT read by the caller.
    const std::vector<FileContent> shared = hashTreeFiles(medium, r.volume, r.tree, &*fat);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(shared[i].digests, got[i].digests);
  }
}

TEST(FileContents, ABrokenChainLeavesThatFileUnreadableWithItsClusterAndTheRestAreRead) {
  const std::vector<uint8_t> good = treeImage();
  MemoryMedium goodMedium(good);
  const Read before = readAll(goodMedium);
  const size_t slot = indexOf(before.tree, "GAMES\\SAVES\\SLOT1.DAT");
  const uint32_t c = before.tree.entries[slot].cluster;  // five clusters: c .. c + 4
  const std::vector<FileContent> intact = hashTreeFiles(goodMedium, before.volume, before.tree);

  // Where a chain loops, the cluster met again is named: c + 1 pointing to c gives c. A target
  // outside the disk is named itself, as 4000 is, since the last cluster is 2848. A free, bad or
  // end mark names the cluster whose entry holds it. A size of 2561 bytes needs a sixth cluster,
  // so the last one there is, c + 4, is named.
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint16_t>> fat;  // entries set
    std::optional<uint16_t> firstCluster;            // the entry's cluster, set
    std::optional<uint32_t> size;                    // the entry's size, set
    ContentBreak want;
    uint32_t at;  // relative to c, or absolute where `absolute`
    bool absolute = false;
  } kCases[] = {
      {"loops back", {{c + 1, static_cast<uint16_t>(c)}}, {}, {}, ContentBreak::ChainLoops, 0},
      {"points at itself", {{c + 2, static_cast<uint16_t>(c + 2)}}, {}, {}, ContentBreak::ChainLoops, 2},
      {"leaves the disk", {{c + 1, 4000}}, {}, {}, ContentBreak::ChainLeavesDisk, 4000, true},
      {"meets a free cluster", {{c + 1, 0}}, {}, {}, ContentBreak::ChainMeetsFree, 1},
      {"meets a bad cluster", {{c + 3, 0xFF7}}, {}, {}, ContentBreak::ChainMeetsBad, 3},
      {"ends early", {{c + 1, 0xFFF}}, {}, {}, ContentBreak::ChainTooShort, 1},
      {"shorter than the size", {}, {}, 5 * 512 + 1, ContentBreak::ChainTooShort, 4},
      {"no cluster at all", {}, uint16_t{0}, {}, ContentBreak::ChainTooShort, 0, true},
      {"starts outside the disk", {}, uint16_t{1}, {}, ContentBreak::ChainLeavesDisk, 1, true},
      {"starts past the disk", {}, uint16_t{3000}, {}, ContentBreak::ChainLeavesDisk, 3000, true},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> image = good;
    // FAT damage goes into the image before it is read, because hashTreeFiles gets its FAT from
    // the medium here.
    for (const auto& [cluster, value] : k.fat) setFat12(image, cluster, value);
    MemoryMedium medium(image);
    Read r = readAll(medium);
    // The slot was looked up in the undamaged tree, so it fits this one only while the walk
    // returns the same entries.
    ASSERT_EQ(r.tree.entries.size(), before.tree.entries.size());
    // The first cluster and size are changed in the tree in memory, since that is where hashing
    // takes them from; the directory on the image stays as built.
    if (k.firstCluster) r.tree.entries[slot].cluster = *k.firstCluster;
    if (k.size) r.tree.entries[slot].size = *k.size;
    const std::vector<FileContent> got = hashTreeFiles(medium, r.volume, r.tree);
    EXPECT_EQ(got[slot].broken, k.want) << contentBreakText(got[slot].broken);
    EXPECT_EQ(got[slot].cluster, k.absolute ? k.at : c + k.at);
    EXPECT_FALSE(got[slot].digests);
    for (size_t i = 0; i < got.size(); ++i) {
      if (i == slot) continue;
      EXPECT_EQ(got[i].digests, intact[i].digests) << r.tree.shortPath(i);
      EXPECT_FALSE(got[i].unreadable()) << r.tree.shortPath(i);
    }
  }

  // A chain that goes on past the size reads the size alone.
  Read r = readAll(goodMedium);
  // Three of the five clusters hold the whole size, so the two left over on the chain are no
  // error.
  r.tree.entries[slot].size = 3 * 512;
  const std::vector<FileContent> shorter = hashTreeFiles(goodMedium, r.volume, r.tree);
  const std::optional<FatTable> fat = fatOf(good);
  ASSERT_TRUE(shorter[slot].digests);
  EXPECT_EQ(*shorter[slot].digests,
            hashBytes(std::span<const uint8_t>(good).subspan(fat->clusterOffset(c), size_t{3} * 512)));
}

// A medium that fails every read touching one byte, and counts the reads of the FAT.
class FailingMedium : public Medium {
 public:
  FailingMedium(std::span<const uint8_t> bytes, std::optional<uint64_t> failAt)
      : inner_(bytes), failAt_(failAt) {}
  uint64_t size() const override { return inner_.size(); }
  Status read(uint64_t offset, std::span<uint8_t> out) override {
    // Only a read that starts exactly at the first FAT is counted, and it is counted before the
    // failure check, so a failed attempt counts too.
    if (offset == 512) ++fatReads;
    // The range is half open: a read that ends just before failAt_ succeeds, and one that covers
    // it fails as a whole.
    if (failAt_ && *failAt_ >= offset && *failAt_ < offset + out.size()) return unreadableSector();
    return inner_.read(offset, out);
  }
  int fatReads = 0;

 private:
  MemoryMedium inner_;
  std::optional<uint64_t> failAt_;
};

TEST(FileContents, AClusterThatCannotBeReadIsNamedAndTheFatIsReadOncePerDiskette) {
  const std::vector<uint8_t> image = treeImage();
  MemoryMedium plain(image);
  const Read r = readAll(plain);
  const std::optional<FatTable> fat = fatOf(image);
  const size_t pac = indexOf(r.tree, "GAMES\\PAC.COM");
  // The builder lays a file out in one run, so the third cluster is the first plus two.
  const uint32_t third = r.tree.entries[pac].cluster + 2u;

  FailingMedium failing(image, fat->clusterOffset(third) + 100);
  const std::vector<FileContent> got = hashTreeFiles(failing, r.volume, r.tree);
  // The tree was read from another medium, so the count covers hashing alone: one reading of the
  // FAT for all the files.
  EXPECT_EQ(failing.fatReads, 1);
  EXPECT_EQ(got[pac].broken, ContentBreak::ReadError);
  EXPECT_EQ(got[pac].cluster, third);
  EXPECT_EQ(got[indexOf(r.tree, "LAST.TXT")].digests,
            builtDigests(image, *fat, r.tree.entries[indexOf(r.tree, "LAST.TXT")]));

  // The tree walk and the files can share one reading of the FAT.
  FailingMedium counting(image, std::nullopt);
  const ReadAt read = [&](uint64_t offset, std::span<uint8_t> out) {
    return counting.read(offset, out).isOk();
  };
  const std::optional<FatTable> once = FatTable::read(r.volume.geometry, read);
  ASSERT_TRUE(once);
  // The walk and the hashing are both handed the table read above, so neither may add to the
  // count.
  const DirectoryTree tree = readDirectoryTree(r.volume, read, {}, &*once);
  const std::vector<FileContent> all = hashTreeFiles(counting, r.volume, tree, &*once);
  EXPECT_EQ(counting.fatReads, 1);
  ASSERT_EQ(tree.entries.size(), r.tree.entries.size());
  const std::vector<FileContent> alone = hashTreeFiles(plain, r.volume, r.tree);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].digests, alone[i].digests) << r.tree.shortPath(i);

  // A FAT that cannot be read: every file with bytes is unreadable, an empty one still hashes.
  FailingMedium noFat(image, 600);
  const std::vector<FileContent> none = hashTreeFiles(noFat, r.volume, r.tree);
  EXPECT_EQ(none[indexOf(r.tree, "README.TXT")].broken, ContentBreak::ReadError);
  EXPECT_EQ(none[indexOf(r.tree, "EMPTY.DAT")].digests, hashBytes({}));
}

TEST(FileContents, OneByteFlippedInAFileChangesItsHashAndNothingElse) {
  const std::vector<uint8_t> image = treeImage();
  MemoryMedium medium(image);
  const Read r = readAll(medium);
  const std::vector<FileContent> was = hashTreeFiles(medium, r.volume, r.tree);
  const std::optional<FatTable> fat = fatOf(image);
  const size_t pac = indexOf(r.tree, "GAMES\\PAC.COM");

  std::vector<uint8_t> flipped = image;
  // Byte 20,000 of PAC.COM's 35,000 is in its fortieth cluster, so the change is found only if the
  // chain is followed well past its start.
  flipped[fat->clusterOffset(r.tree.entries[pac].cluster) + 20'000] ^= 0x01;
  MemoryMedium flippedMedium(flipped);
  const Read again = readAll(flippedMedium);
  EXPECT_EQ(again.volume.root, r.volume.root);
  ASSERT_EQ(again.tree.entries.size(), r.tree.entries.size());
  // Size, date and time stay equal, so the contents hash is the only thing that tells the two
  // diskettes apart.
  for (size_t i = 0; i < r.tree.entries.size(); ++i) {
    EXPECT_EQ(again.tree.entries[i].size, r.tree.entries[i].size);
    EXPECT_EQ(again.tree.entries[i].date, r.tree.entries[i].date);
    EXPECT_EQ(again.tree.entries[i].time, r.tree.entries[i].time);
  }
  const std::vector<FileContent> now = hashTreeFiles(flippedMedium, again.volume, again.tree);
  for (size_t i = 0; i < now.size(); ++i) {
    SCOPED_TRACE(r.tree.shortPath(i));
    if (i == pac) {
      ASSERT_TRUE(now[i].digests);
      EXPECT_NE(now[i].digests->crc32, was[i].digests->crc32);
      EXPECT_NE(now[i].digests->md5, was[i].digests->md5);
      EXPECT_NE(now[i].digests->sha1, was[i].digests->sha1);
    } else {
      EXPECT_EQ(now[i].digests, was[i].digests);
    }
  }
}

TEST(FileContents, CrossLinkedFilesAreEachReadUntilTheDiskettesBudgetIsSpent) {
  // One 1.2 MB file and twenty root entries on its chain: each read costs
  // most of the disk, and all together may cost four times its clusters.
  ImageBuilder b(DiskFormat::k1440K);
  b.file("BIG.DAT", 1'200'000, dosDate(1990, 1, 2), 0);
  const std::vector<uint8_t> base = mustBuild(b);
  MemoryMedium baseMedium(base);
  const Read r0 = readAll(baseMedium);
  const TreeEntry big = r0.tree.entries.at(0);
  Read r = r0;
  for (int i = 0; i < 20; ++i) {
    TreeEntry copy = big;
    // The copies differ from BIG.DAT only in the eighth character of the name, 'A' to 'T'; they
    // keep its cluster and size, so all 21 entries lead to one chain.
    copy.name[7] = static_cast<uint8_t>('A' + i);
    // The copies exist only in the tree in memory; the image still holds a single file.
    r.tree.entries.push_back(copy);
  }
  const std::vector<FileContent> got = hashTreeFiles(baseMedium, r.volume, r.tree);
  const Digests whole = *got[0].digests;
  // 2,344 clusters a reading, 4 * 2,847 in all: four readings and no fifth.
  size_t read = 0;
  for (const FileContent& f : got) {
    if (f.digests) {
      EXPECT_EQ(*f.digests, whole);
      ++read;
    } else {
      EXPECT_EQ(f.broken, ContentBreak::OverBudget);
      // A file turned away for the budget names its first cluster, as none of its chain is at
      // fault.
      EXPECT_EQ(f.cluster, big.cluster);
    }
  }
  // Four readings cost 9,376 clusters of the 11,388 allowed; a fifth would make 11,720. The other
  // 17 entries are over budget.
  EXPECT_EQ(read, 4u);
}

}  // namespace
}  // namespace dk::fat
