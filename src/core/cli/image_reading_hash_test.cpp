// A read of images with hashing: every file at any depth gets the digests of
// its bytes, the image those of its bytes as stored, and an image that
// decodes to sectors (ImageDisk, TeleDisk, CopyQM) those of its sectors too,
// which are the raw twin's; an archive member's stored bytes are the
// member's. A file whose chain breaks is unreadable, with the cluster, and
// the read goes on. Without hashing, the tree holds no digests.
#include <gtest/gtest.h>

#include "archive_builder.h"
#include "cli/image_reading.h"
#include "deep_index/indexed_tree.h"
#include "diskette/disk_medium.h"
#include "diskette/fat_volume.h"
#include "fixture_support.h"
#include "image_disk_builder.h"
#include "image_machine.h"
#include "teledisk_builder.h"
#include "test_support.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::ImageBuilder;

std::vector<uint8_t> diskWithTree() {
  return fat::mustBuild(ImageBuilder(DiskFormat::k360K)
                            .label("HASHED")
                            .file("ROOT.TXT", 3000, fat::dosDate(1990, 1, 2), 0)
                            .dir("SUB", fat::dosDate(1990, 1, 2), 0)
                            .file("SUB/DEEP.BIN", 70'000, fat::dosDate(1990, 1, 2), 0)
                            .file("SUB/EMPTY.TXT", 0, fat::dosDate(1990, 1, 2), 0));
}

// The tree of the one diskette `path` holds, read with or without hashing.
IndexedDiskette treeOf(const std::string& path, bool hash) {
  IndexedDiskette tree;
  int diskettes = 0;
  (void)readImagesIn(path, ImageReadOptions{false, hash}, realHostFiles(),
                     [&](const std::string&, ImageRead& read) {
                       EXPECT_EQ(read.outcome, ImageRead::Outcome::Read) << read.problem;
                       tree = read.tree;
                       ++diskettes;
                       return NextImage::Go;
                     });
  EXPECT_EQ(diskettes, 1) << path;
  return tree;
}

// The digests of each entry as the raw image's chains hold them.
std::vector<std::optional<hashing::Digests>> fileDigestsOf(const std::vector<uint8_t>& raw) {
  fat::MemoryMedium medium(raw);
  fat::Volume volume;
  EXPECT_TRUE(fat::readVolume(medium, volume).isOk());
  const fat::DirectoryTree tree = fat::readDirectoryTree(
      volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); });
  std::vector<std::optional<hashing::Digests>> out;
  for (const fat::FileContent& c : fat::hashTreeFiles(medium, volume, tree)) out.push_back(c.digests);
  return out;
}

TEST(ImageReadingHash, EveryFormHashesItsFilesItsStoredBytesAndWhereItDecodesItsSectors) {
  const TempDir dir;
  const std::vector<uint8_t> raw = diskWithTree();
  const auto files = fileDigestsOf(raw);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_FALSE(files[1]) << "a directory";
  const std::optional<std::vector<uint8_t>> imd = fat::imageDiskTwin(raw), td0 = fat::teleDiskTwin(raw);
  ASSERT_TRUE(imd && td0);
  const std::vector<uint8_t> cqm = fat::copyQmTwin(raw);
  const std::vector<uint8_t> zip = fat::packArchive(fat::ArchiveKind::Zip, {{"DISK.IMG", raw}});
  const std::vector<uint8_t> zippedTd0 = fat::packArchive(fat::ArchiveKind::Zip, {{"DISK.TD0", *td0}});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> stored;  // what the image's own digests are of
    bool decodes;
  } kForms[] = {{"disk.img", raw, raw, false},  {"disk.imd", *imd, *imd, true},
                {"disk.td0", *td0, *td0, true}, {"disk.cqm", cqm, cqm, true},
                {"disk.zip", zip, raw, false},  {"td0.zip", zippedTd0, *td0, true}};
  for (const auto& form : kForms) {
    SCOPED_TRACE(form.name);
    const std::string path = dir.path() + "/" + form.name;
    fat::writeFile(path, form.bytes);
    const IndexedDiskette t = treeOf(path, true);
    EXPECT_TRUE(t.hashed);
    EXPECT_EQ(t.imageDigests, hashing::hashBytes(form.stored));
    if (form.decodes) {
      EXPECT_EQ(t.sectorDigests, hashing::hashBytes(raw));
    } else {
      EXPECT_FALSE(t.sectorDigests) << "a raw image's stored bytes are its sectors";
    }
    ASSERT_EQ(t.entries.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(t.entries[i].digests, files[i]) << t.entries[i].name;
      EXPECT_EQ(t.entries[i].unreadable, "") << t.entries[i].name;
    }
    EXPECT_EQ(t.entries[3].digests, hashing::hashBytes({})) << "an empty file hashes the empty input";

    const IndexedDiskette plain = treeOf(path, false);
    EXPECT_FALSE(plain.hashed);
    EXPECT_FALSE(plain.imageDigests);
    for (const IndexedEntry& e : plain.entries) EXPECT_FALSE(e.digests) << e.name;
  }
}

TEST(ImageReadingHash, AFileWhoseChainBreaksIsUnreadableWithItsClusterAndTheRestAreHashed) {
  const TempDir dir;
  std::vector<uint8_t> raw = diskWithTree();
  const auto files = fileDigestsOf(raw);
  // DEEP.BIN's chain is cut short: the FAT entry of its first cluster marks the end.
  const uint32_t first = cutChainShort(raw, 2);
  ASSERT_GE(first, 2u);
  const std::string path = dir.path() + "/broken.img";
  fat::writeFile(path, raw);
  const IndexedDiskette t = treeOf(path, true);
  ASSERT_EQ(t.entries.size(), 4u);
  EXPECT_FALSE(t.entries[2].digests);
  EXPECT_EQ(t.entries[2].unreadable,
            "its cluster chain ends before its size at cluster " + std::to_string(first));
  EXPECT_EQ(unreadableFiles(t), 1u);
  EXPECT_EQ(t.entries[0].digests, files[0]) << "the other files are hashed";
  EXPECT_TRUE(t.imageDigests);
}

}  // namespace
}  // namespace dk
