// The deep index's look-up by contents: a digest given in part (8 to 40 hex
// digits, any case) finds the files whose CRC32 it is, or whose MD5 or SHA-1
// it begins, at any depth, with their paths; the images whose stored bytes or
// sectors it matches; the catalog's diskettes only; at the edges of the
// SHA-1 ranges (an odd digit, all f). Digits that are no such digest are refused.
#include <gtest/gtest.h>

#include "deep_index/deep_index.h"
#include "faulty_host_files.h"
#include "test_machine.h"

namespace dk {
namespace {

// Digests whose bytes begin with `md5` and `sha1` (hex), the rest zero.
hashing::Digests digests(uint32_t crc32, const std::string& md5, const std::string& sha1, uint64_t size) {
  hashing::Digests d;
  d.size = size;
  d.crc32 = crc32;
  for (size_t i = 0; i + 1 < md5.size(); i += 2)
    d.md5[i / 2] = static_cast<uint8_t>(std::stoul(md5.substr(i, 2), nullptr, 16));
  for (size_t i = 0; i + 1 < sha1.size(); i += 2)
    d.sha1[i / 2] = static_cast<uint8_t>(std::stoul(sha1.substr(i, 2), nullptr, 16));
  return d;
}

IndexedEntry entry(int32_t parent, uint16_t depth, const char* name, const char* longName, uint32_t size,
                   std::optional<hashing::Digests> d) {
  IndexedEntry e;
  e.parent = parent;
  e.depth = depth;
  e.name = name;
  e.longName = longName;
  e.size = size;
  e.attributes = d ? 0x20 : 0x10;
  e.digests = d;
  return e;
}

// \GAME.EXE, \SAVES (My Saves)\OLD\SLOT1.DAT, \README, \BROKEN.BIN (unreadable); its image's digests.
IndexedDiskette hashedTree(const std::string& label) {
  IndexedDiskette t;
  t.label = label;
  t.hashed = true;
  t.entries = {
      entry(-1, 0, "GAME.EXE", "", 30, digests(0x0BADF00D, "aa11aa11", "123456789f", 30)),
      entry(-1, 0, "SAVES", "My Saves", 0, std::nullopt),
      entry(1, 1, "OLD", "", 0, std::nullopt),
      entry(2, 2, "SLOT1.DAT", "", 512, digests(0x12345678, "bb", "12345678a0", 512)),
      entry(-1, 0, "README", "", 7, digests(0, "00", std::string(40, 'f'), 7)),
      entry(-1, 0, "BROKEN.BIN", "", 9, std::nullopt),
  };
  t.entries.back().unreadable = "its cluster chain loops at cluster 57";
  t.imageDigests = digests(1, "01", "abcdef01", 368'640);
  t.sectorDigests = digests(2, "99999999", "02", 368'640);
  return t;
}

struct HashFindFixture : ::testing::Test {
  TempDir dir;
  FaultyHostFiles host;
  std::unique_ptr<DeepIndex> index;
  const DisketteKey kA{11, 1}, kPlain{22, 1}, kOrphan{33, 1};

  void SetUp() override {
    ASSERT_TRUE(DeepIndex::open(host, dir.path() + "/DKEEPFIL.TST", true, index).isOk());
    IndexedDiskette plain = hashedTree("PLAIN");
    plain.hashed = false;
    plain.imageDigests.reset();
    plain.sectorDigests.reset();
    for (IndexedEntry& e : plain.entries) e.digests.reset(), e.unreadable.clear();
    // The orphan's tree holds the same digests: it is never found.
    ASSERT_TRUE(index->addTrees({{kA, hashedTree("A")}, {kOrphan, hashedTree("O")}, {kPlain, plain}}).isOk());
  }

  // "\PATH|\LONG PATH" for each file found, then "image" or "sectors" for each image.
  std::vector<std::string> find(const std::string& hex) {
    const std::optional<DigestPrefix> digest = DigestPrefix::parse(hex);
    EXPECT_TRUE(digest) << hex;
    if (!digest) return {};
    std::vector<FoundEntry> files;
    std::vector<FoundImage> images;
    const Status s = index->findDigest({kA, kPlain}, *digest, files, images);
    EXPECT_TRUE(s.isOk()) << s.toString();
    std::vector<std::string> out;
    for (const FoundEntry& f : files) {
      EXPECT_EQ(f.diskette, 0u);
      EXPECT_TRUE(f.entry.digests);
      out.push_back(f.path + "|" + f.longPath);
    }
    for (const FoundImage& i : images) {
      EXPECT_EQ(i.diskette, 0u);
      out.push_back(i.sectors ? "sectors" : "image");
    }
    return out;
  }
};

TEST_F(HashFindFixture, ADigestInPartFindsTheFilesAndImagesItMatches) {
  const std::string sha1Slot = "12345678a0" + std::string(30, '0');
  const struct {
    std::string hex;
    std::vector<std::string> found;
  } kCases[] = {
      {"0badf00d", {"\\GAME.EXE|\\GAME.EXE"}},  // a whole CRC32
      {"0BADF00D", {"\\GAME.EXE|\\GAME.EXE"}},  // any case
      // A SHA-1's start and a CRC32 at once: each file once.
      {"12345678", {"\\GAME.EXE|\\GAME.EXE", "\\SAVES\\OLD\\SLOT1.DAT|\\My Saves\\OLD\\SLOT1.DAT"}},
      {"123456789", {"\\GAME.EXE|\\GAME.EXE"}},  // an odd digit: 9 is below a
      {"123456789f", {"\\GAME.EXE|\\GAME.EXE"}},
      {"12345678a", {"\\SAVES\\OLD\\SLOT1.DAT|\\My Saves\\OLD\\SLOT1.DAT"}},
      {sha1Slot, {"\\SAVES\\OLD\\SLOT1.DAT|\\My Saves\\OLD\\SLOT1.DAT"}},  // a whole SHA-1
      {std::string(40, 'f'), {"\\README|\\README"}},                       // no range above all f
      {"ffffffff1", {}},
      {"aa11aa11", {"\\GAME.EXE|\\GAME.EXE"}},  // an MD5's start
      {"aa11aa11" + std::string(25, '0'), {}},  // longer than an MD5: a SHA-1's start only
      {"abcdef01", {"image"}},                  // the image as stored
      {"99999999", {"sectors"}},                // the sector image it decodes to
      {"00000001", {"image"}},                  // the image's CRC32
      {"deadbeef", {}},
  };
  for (const auto& c : kCases) EXPECT_EQ(find(c.hex), c.found) << c.hex;
}

TEST_F(HashFindFixture, DigitsThatAreNoDigestAreRefused) {
  for (const char* hex : {"", "1234567", "12345g78", "1234 5678", "0x123456", "-12345678"})
    EXPECT_FALSE(DigestPrefix::parse(hex)) << hex;
  EXPECT_FALSE(DigestPrefix::parse(std::string(41, 'a')));
  EXPECT_EQ(DigestPrefix::parse("ABCDEF0123")->hex(), "abcdef0123");
}

TEST_F(HashFindFixture, TreesReadWithTheirContentsHashedAreTold) {
  std::vector<bool> hashed;
  ASSERT_TRUE(index->hashedTrees({kA, kPlain, DisketteKey{44, 1}}, hashed).isOk());
  EXPECT_EQ(hashed, (std::vector<bool>{true, false, false}));
  // The unreadable file keeps why, and no digests.
  std::vector<std::optional<IndexedDiskette>> trees;
  ASSERT_TRUE(index->trees({kA}, trees).isOk());
  EXPECT_EQ(trees[0]->entries.back().unreadable, "its cluster chain loops at cluster 57");
  EXPECT_FALSE(trees[0]->entries.back().digests);
}

}  // namespace
}  // namespace dk
