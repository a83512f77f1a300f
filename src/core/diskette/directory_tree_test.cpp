// The whole tree of a diskette: subdirectories through the FAT, long names,
// and every way a hostile or damaged diskette can try to make the walk loop,
// read outside the disk or take unbounded time.
#include "diskette/directory_tree.h"

#include <gtest/gtest.h>

#include <set>

#include "diskette/fat_layout.h"
#include "diskette/root_directory.h"
#include "image_builder.h"

namespace dk::fat {
namespace {

constexpr uint16_t kDate = dosDate(1994, 5, 6);
constexpr uint16_t kTime = dosTime(10, 20);

// The image and its last walk stay together, so a test can patch bytes of `image`, using the
// geometry in `volume` and the clusters in `tree` from the walk before, and then call walk() again
// on the same object.
struct Walked {
  std::vector<uint8_t> image;
  Volume volume;
  DirectoryTree tree;
  int reads = 0;
};

// Reads the volume of `image` and walks its tree, counting the reads the walk makes.
void walk(Walked& w, const TreeLimits& limits = {}) {
  MemoryMedium medium(w.image);
  const Status read = readVolume(medium, w.volume);
  ASSERT_TRUE(read.isOk()) << read.toString();
  // The count starts over because a test may walk the same object twice; `reads` then belongs to
  // the last walk alone. What readVolume() reads goes straight to the medium and is not counted.
  w.reads = 0;
  w.tree = readDirectoryTree(
      w.volume,
      [&](uint64_t offset, std::span<uint8_t> out) {
        ++w.reads;
        return medium.read(offset, out).isOk();
      },
      limits);
}

// A fatal assertion inside walk() ends only walk(), so a Walked is returned even when the volume
// could not be read, and the test goes on with whatever tree it holds.
Walked built(const ImageBuilder& b, const TreeLimits& limits = {}) {
  Walked w;
  BuildResult r = b.build();
  EXPECT_TRUE(r.ok()) << r.error;
  w.image = std::move(r.image);
  walk(w, limits);
  return w;
}

std::vector<std::string> shortPaths(const DirectoryTree& t) {
  std::vector<std::string> out;
  for (size_t i = 0; i < t.entries.size(); ++i) out.push_back(t.shortPath(i));
  return out;
}

// Handed to longPath() to name the entries that have no long name, such as OLD in "My
// Letters\OLD\1994.TXT".
std::string plain(const TreeEntry& e) { return shortNameText(e.name); }

// Where the entry named `name` (11 bytes) of the directory at `dirOffset` stands in the image.
size_t slotOffset(const std::vector<uint8_t>& image, size_t dirOffset, std::string_view name11) {
  // Directory entries are 32 bytes each. The name must be present at or after `dirOffset`, since a
  // match is the loop's only way out.
  for (size_t at = dirOffset;; at += 32) {
    if (std::equal(name11.begin(), name11.end(), image.begin() + static_cast<long>(at))) return at;
  }
}

// Sets the 12-bit entry of cluster `n` in every copy of the FAT, so that the copies still agree
// after the damage.
void setFat12(std::vector<uint8_t>& image, const Geometry& g, uint32_t n, uint32_t value) {
  for (uint32_t copy = 0; copy < g.fatCount; ++copy) {
    uint8_t* fat =
        image.data() + static_cast<size_t>(g.reservedSectors + copy * g.sectorsPerFat) * g.bytesPerSector;
    // Two entries share three bytes, so entry n starts at byte n * 3 / 2: entry 2 at byte 3, entry
    // 3 in the middle of byte 4.
    const size_t off = n + n / 2;
    if (n % 2 == 0) {
      fat[off] = static_cast<uint8_t>(value);
      // The high half of this byte belongs to entry n + 1 and is kept. With n = 2 and value 0xFF7,
      // byte 3 becomes 0xF7 and the low half of byte 4 becomes 0xF.
      fat[off + 1] = static_cast<uint8_t>((fat[off + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
      // An odd entry begins in the high half of the byte; the low half is the end of entry n - 1
      // and is kept. With n = 3 and value 0xFF7, the high half of byte 4 becomes 7 and byte 5
      // becomes 0xFF.
      fat[off] = static_cast<uint8_t>((fat[off] & 0x0F) | ((value & 0x0F) << 4));
      fat[off + 1] = static_cast<uint8_t>(value >> 4);
    }
  }
}

// The data area follows the root directory, and its first cluster has number 2, hence `cluster -
// 2`; `cluster` must be at least 2.
size_t clusterOffset(const Geometry& g, uint32_t cluster) {
  // Rounded up, since a root that fills only part of its last sector still occupies all of it.
  const uint64_t rootSectors = (g.rootBytes() + g.bytesPerSector - 1) / g.bytesPerSector;
  return static_cast<size_t>(g.rootOffset() + rootSectors * g.bytesPerSector +
                             static_cast<uint64_t>(cluster - 2) * g.sectorsPerCluster * g.bytesPerSector);
}

TEST(DirectoryTree, EverySubdirectoryIsReadDepthFirstWithLongNamesAndHiddenFiles) {
  ImageBuilder b(DiskFormat::k1440K);
  b.label("TREES", kDate, kTime)
      .file("COMMAND.COM", 25307, kDate, kTime)
      .file("IO.SYS", 22100, kDate, kTime, attr::kHidden | attr::kSystem | attr::kReadOnly)
      .dir("SAVES", kDate, kTime)
      .file("SAVES/SLOT1.DAT", 1'400'000, kDate, kTime)
      .longName("My Letters")
      .dir("MYLETT~1", kDate, kTime)
      .longName("letter to grandma.txt")
      .file("MYLETT~1/LETTER~1.TXT", 812, kDate, kTime)
      .dir("MYLETT~1/OLD", kDate, kTime)
      .file("MYLETT~1/OLD/1994.TXT", 5, kDate, kTime)
      .deleted("GONE.TXT", 10)
      .file("README", 10, kDate, kTime);
  Walked w = built(b);
  // A directory's contents come right after its own entry, before its next sibling. The volume
  // label and the deleted GONE.TXT are not entries of the tree. The indexes used below are
  // positions in this list.
  EXPECT_EQ(shortPaths(w.tree),
            (std::vector<std::string>{"COMMAND.COM", "IO.SYS", "SAVES", "SAVES\\SLOT1.DAT", "MYLETT~1",
                                      "MYLETT~1\\LETTER~1.TXT", "MYLETT~1\\OLD", "MYLETT~1\\OLD\\1994.TXT",
                                      "README"}));
  EXPECT_TRUE(w.tree.notes.empty());
  EXPECT_TRUE(w.tree.hasSubdirectories);
  const auto& e = w.tree.entries;
  EXPECT_EQ(w.tree.longPath(5, plain), "My Letters\\letter to grandma.txt");
  EXPECT_EQ(w.tree.longPath(7, plain), "My Letters\\OLD\\1994.TXT");
  EXPECT_EQ(e[3].size, 1'400'000u) << "the true size, past the catalog's six digits";
  EXPECT_EQ(e[3].depth, 1);
  EXPECT_EQ(e[7].depth, 2);
  // `parent` is an index into `entries`: 6 is MYLETT~1\OLD, which holds 1994.TXT at index 7.
  EXPECT_EQ(e[7].parent, 6);
  EXPECT_EQ(e[1].attributes, attr::kHidden | attr::kSystem | attr::kReadOnly);
  EXPECT_EQ(e[8].date, kDate);
  EXPECT_EQ(e[8].time, kTime);
}

TEST(DirectoryTree, ADisketteWithoutSubdirectoriesCostsNoRead) {
  ImageBuilder b(DiskFormat::k360K);
  b.label("FLAT")
      .file("A.TXT", 3, kDate, kTime)
      .longName("a long one.txt")
      .file("ALONGO~1.TXT", 1, kDate, kTime);
  Walked w = built(b);
  // The root's entries come from the volume already read, so the callback is needed only once
  // there is a subdirectory to follow.
  EXPECT_EQ(w.reads, 0);
  EXPECT_FALSE(w.tree.hasSubdirectories);
  ASSERT_EQ(w.tree.entries.size(), 2u);
  EXPECT_EQ(w.tree.entries[1].longName, "a long one.txt") << "the root's long names too";
}

// A diskette with one subdirectory SUB whose one cluster is full (".", ".."
// and F0.TXT to F13.TXT, no end marker), so that the walk follows its chain
// past it, and a file B.TXT after it: to be damaged.
Walked oneSubdirectory() {
  ImageBuilder b(DiskFormat::k1440K);
  b.dir("SUB", kDate, kTime);
  // With "." and ".." these make 16 entries of 32 bytes, exactly 512 bytes. One file fewer would
  // leave an end marker in the cluster, and the walk would have no reason to look at the next
  // link.
  for (int i = 0; i < 14; ++i) b.file("SUB/F" + std::to_string(i) + ".TXT", 10, kDate, kTime);
  b.file("B.TXT", 10, kDate, kTime);
  return built(b);
}

// The paths when SUB's entries could not be read at all.
const std::vector<std::string> kSubUnread{"SUB", "B.TXT"};

std::vector<std::string> fullSub() {
  std::vector<std::string> out{"SUB"};
  for (int i = 0; i < 14; ++i) out.push_back("SUB\\F" + std::to_string(i) + ".TXT");
  out.push_back("B.TXT");
  return out;
}

// SUB is the first thing put in the root, so it is entry 0. The tree must come from a walk made
// before the entry was damaged.
uint16_t subCluster(const Walked& w) { return w.tree.entries[0].cluster; }

TEST(DirectoryTree, ABrokenChainEndsItsDirectoryWithANoteAndTheRestStands) {
  struct Case {
    const char* what;
    uint32_t next;  // what the FAT says follows the subdirectory's first cluster
    TreeNoteKind note;
  };
  // The real cluster number is known only once the image is built. This value does not fit in 16
  // bits, so it cannot be mistaken for a link to be written as it stands.
  constexpr uint32_t kItself = 0x10000;  // the subdirectory's own first cluster
  const Case cases[] = {
      {"loops onto itself", kItself, TreeNoteKind::ChainLoops},
      {"meets a free cluster", 0, TreeNoteKind::ChainMeetsFree},
      {"meets a bad cluster", 0xFF7, TreeNoteKind::ChainMeetsBad},
      {"leaves the disk", 4000, TreeNoteKind::ChainLeavesDisk},
      {"reserved value 1", 1, TreeNoteKind::ChainLeavesDisk},
  };
  for (const Case& c : cases) {
    Walked w = oneSubdirectory();
    const uint16_t sub = subCluster(w);
    setFat12(w.image, w.volume.geometry, sub, c.next == kItself ? sub : c.next);
    walk(w);
    // SUB's only good cluster is read before the bad link after it matters, so all 14 files
    // remain, and B.TXT in the root is still reached.
    EXPECT_EQ(shortPaths(w.tree), fullSub()) << c.what;
    ASSERT_FALSE(w.tree.notes.empty()) << c.what;
    EXPECT_EQ(w.tree.notes[0].kind, c.note) << c.what;
    // A note names its directory by index in `entries`; SUB is 0.
    EXPECT_EQ(w.tree.notes[0].directory, 0) << c.what;
  }
}

TEST(DirectoryTree, ASubdirectoryEntryOutsideTheDiskOrReachedTwiceIsNotRead) {
  // The subdirectory's entry names cluster 0, then a cluster past the disk.
  for (uint16_t bad : {uint16_t{0}, uint16_t{60000}}) {
    Walked w = oneSubdirectory();
    const size_t root = static_cast<size_t>(w.volume.geometry.rootOffset());
    // Only the entry's start cluster changes; the FAT stays whole. 60000 is past the end because a
    // 1.44M diskette has just 2880 sectors.
    put16(&w.image[slotOffset(w.image, root, "SUB        ") + dirent::kCluster], bad);
    walk(w);
    EXPECT_EQ(shortPaths(w.tree), kSubUnread) << bad;
    ASSERT_EQ(w.tree.notes.size(), 1u);
    EXPECT_EQ(w.tree.notes[0].kind, TreeNoteKind::ChainLeavesDisk);
  }
  // SUB holds an entry CYCLE that is SUB itself: a directory reached twice is read once.
  Walked w = oneSubdirectory();
  const uint16_t sub = subCluster(w);
  const size_t at = slotOffset(w.image, clusterOffset(w.volume.geometry, sub), "F0      TXT");
  // F0.TXT's slot is reused, so the number of entries stays the same and CYCLE takes index 1,
  // where fullSub() has F0.TXT.
  w.image[at + dirent::kAttr] = attr::kDirectory;
  std::copy_n("CYCLE      ", 11, &w.image[at]);
  put16(&w.image[at + dirent::kCluster], sub);
  walk(w);
  std::vector<std::string> cycled = fullSub();
  cycled[1] = "SUB\\CYCLE";
  // CYCLE itself is listed, but nothing below it, as its cluster was already read as SUB.
  EXPECT_EQ(shortPaths(w.tree), cycled);
  ASSERT_EQ(w.tree.notes.size(), 1u);
  EXPECT_EQ(w.tree.notes[0].kind, TreeNoteKind::ReachedTwice);
  EXPECT_EQ(w.tree.notes[0].directory, 1);
}

TEST(DirectoryTree, DepthAndEntryCountsAreBounded) {
  ImageBuilder b(DiskFormat::k1440K);
  std::string path;
  for (int d = 0; d < 40; ++d) {
    // Each round adds a level: "D", "D/D", "D/D/D", down to 40 levels.
    path += (d ? "/" : "") + std::string("D");
    b.dir(path, kDate, kTime);
  }
  Walked deep = built(b);
  // Depths 0 to 32 make 33 entries; the directory at depth 32 is listed but not entered, which
  // gives the one note.
  EXPECT_EQ(deep.tree.entries.size(), 33u) << "the root's D and 32 levels below it";
  ASSERT_EQ(deep.tree.notes.size(), 1u);
  EXPECT_EQ(deep.tree.notes[0].kind, TreeNoteKind::TooDeep);

  ImageBuilder many(DiskFormat::k1440K);
  many.dir("SUB", kDate, kTime);
  for (int i = 0; i < 100; ++i) many.file("SUB/F" + std::to_string(i) + ".TXT", 1, kDate, kTime);
  Walked capped = built(many, TreeLimits{32, 50});
  // The limit counts directories too: SUB and 49 of its 100 files. The files left out share a
  // single note.
  EXPECT_EQ(capped.tree.entries.size(), 50u);
  ASSERT_EQ(capped.tree.notes.size(), 1u);
  EXPECT_EQ(capped.tree.notes[0].kind, TreeNoteKind::TooManyEntries);
}

TEST(DirectoryTree, AFailedReadOfTheFatOrADirectoryIsANote) {
  for (int failAt : {1, 2}) {  // 1: the FAT, 2: the subdirectory's cluster
    Walked w = oneSubdirectory();
    MemoryMedium medium(w.image);
    int reads = 0;
    DirectoryTree t = readDirectoryTree(w.volume, [&](uint64_t offset, std::span<uint8_t> out) {
      // The counter rises on every call, so exactly one read fails and any later one would
      // succeed.
      return ++reads != failAt && medium.read(offset, out).isOk();
    });
    EXPECT_EQ(shortPaths(t), kSubUnread) << failAt;
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(t.notes[0].kind, TreeNoteKind::ReadError);
  }
}

TEST(DirectoryTree, FatSixteenChainsAreFollowed) {
  ImageBuilder b = ImageBuilder::fat16(65536, 4, 512);
  b.dir("BIG", kDate, kTime);
  // With "." and ".." the directory has 202 entries, 6,464 bytes or 13 sectors of 512 bytes. A
  // size of 70,000 also does not fit in 16 bits.
  for (int i = 0; i < 200; ++i) b.file("BIG/F" + std::to_string(i) + ".DAT", 70'000, kDate, kTime);
  Walked w = built(b);
  // Makes sure the test really runs on 16-bit FAT entries.
  ASSERT_TRUE(w.volume.geometry.fat16);
  EXPECT_EQ(w.tree.entries.size(), 201u);
  EXPECT_TRUE(w.tree.notes.empty());
  // BIG is entry 0, so F0.DAT is entry 1 and F199.DAT is entry 200, the last.
  EXPECT_EQ(w.tree.shortPath(200), "BIG\\F199.DAT");
  EXPECT_EQ(w.tree.entries[200].size, 70'000u);
}

TEST(DirectoryTree, TheBootSectorTellsFormAndSerial) {
  struct Case {
    ImageBuilder builder;
    const char* form;
    bool serial;
  };
  Case cases[] = {
      {ImageBuilder(DiskFormat::k1440K), "1.44M", true},
      {ImageBuilder(DiskFormat::k360K).withoutExtendedBootRecord(), "360K", false},
      {ImageBuilder(DiskFormat::k160K).withoutParameterBlock(), "160K", false},
      {ImageBuilder::fat16(65536, 4, 512), "FAT16 32768K", true},
  };
  for (Case& c : cases) {
    // Every builder is given the serial number, also those whose boot sector has no place for it;
    // for these the facts must report none.
    c.builder.serial(0x1234'ABCD).file("A.TXT", 1, kDate, kTime);
    Walked w = built(c.builder);
    const DisketteFacts f = disketteFacts(w.volume);
    EXPECT_EQ(f.form, c.form);
    EXPECT_EQ(f.serial.has_value(), c.serial) << c.form;
    // A missing serial number is compared as 0, so this line holds for both kinds of case.
    EXPECT_EQ(f.serial.value_or(0), c.serial ? 0x1234'ABCDu : 0u) << c.form;
  }
}

}  // namespace
}  // namespace dk::fat
