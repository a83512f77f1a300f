// verify of diskettes whose whole tree the deep index holds: what changed at
// any depth, named by its path, with true sizes; and, where the diskette was
// catalogued with its contents hashed, every file whose bytes changed while
// its size and date did not, every file that cannot be read, and a change of
// the image outside every file.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/hashed_trees_fixture.h"
#include "cli_test_support.h"
#include "fixture_support.h"
#include "image_machine.h"
#include "teledisk_builder.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::ImageBuilder;

constexpr uint16_t kDate = fat::dosDate(1994, 5, 6), kTime = fat::dosTime(10, 20);

using Machine = ImageMachine;

// SAVES as catalogued, and as it may be later: which entries change is the caller's.
struct Saves {
  // This size and the later 1,400,000 both take seven digits, so the expected lines catch a size
  // kept or printed in six. Either one still fits in the 1,457,664 data bytes of a 1440K diskette
  // beside the small files.
  uint32_t slot1 = 1'399'000;
  uint16_t slot2Time = kTime;
  bool newFile = false, old = true;
  std::string letter = "letter to grandma.txt";
  // The label, README.TXT and the folders SAVES and MYLETT~1 do not depend on the fields, so a
  // changed diskette keeps enough to be found again. longName comes before the entry it names, so
  // its order in the chain matters.
  std::vector<uint8_t> build() const {
    ImageBuilder b(DiskFormat::k1440K);
    b.label("SAVES").file("README.TXT", 10, kDate, kTime).dir("SAVES", kDate, kTime);
    b.file("SAVES/SLOT1.DAT", slot1, kDate, kTime).file("SAVES/SLOT2.DAT", 500, kDate, slot2Time);
    if (newFile) b.file("SAVES/NEW.DAT", 77, kDate, kTime);
    if (old) b.dir("OLD", kDate, kTime).file("OLD/GONE.TXT", 5, kDate, kTime);
    b.longName("My Letters").dir("MYLETT~1", kDate, kTime);
    b.longName(letter).file("MYLETT~1/LETTER~1.TXT", 812, kDate, kTime);
    return fat::mustBuild(b);
  }
};

TEST(VerifyTree, NamesWhatChangedAtAnyDepthByItsPathWithTrueSizes) {
  Machine m;
  const std::string image = m.image("saves.img", Saves{}.build());
  ASSERT_EQ(m.run("scan", {"B:ABC", image}).status, exitcode::kOk);
  ASSERT_TRUE(fs::exists(m.index()));
  // Taken after the scan and before the first verify, so that the comparison after the loop covers
  // all three runs.
  const std::string catalogBefore = slurp(m.catalog()), indexBefore = slurp(m.index());
  Saves below;  // the root as it was: the diskette is found by its root entries
  below.slot1 = 1'400'000;
  Saves all = below;          // the root changed too: found by its label
  // A DOS time counts seconds in twos, so adding 1 to the packed value turns 10:20:00 into
  // 10:20:02, the smallest change of time an entry can show.
  all.slot2Time = kTime + 1;  // two seconds later
  all.newFile = true;
  // Leaving out the folder also leaves out OLD/GONE.TXT, and verify lists both, hence "2 removed"
  // for one flag.
  all.old = false;
  all.letter = "letter to grandpa.txt";
  const std::string head = image + ": SAVES, record 6: ";
  // The letter keeps its short name LETTER~1.TXT, so its new long name counts as a change and not
  // as one file removed and another added. With SLOT1's size and SLOT2's time that makes the 3
  // changed of the last case.
  const struct {
    const char* what;
    Saves now;
    int status;
    std::string out;
  } cases[] = {
      {"unchanged", Saves{}, exitcode::kOk, head + "unchanged\n"},
      {"a file below the root resized past six digits", below, exitcode::kFailure,
       head + "0 added, 0 removed, 1 changed\n  changed \\SAVES\\SLOT1.DAT: size 1399000 -> 1400000\n"},
      {"added, removed with its folder, resized, two seconds later, another long name", all,
       exitcode::kFailure,
       head + "1 added, 2 removed, 3 changed\n" +
           "  added   \\SAVES\\NEW.DAT (77 bytes, 1994-05-06 10:20)\n"
           "  removed OLD (directory) (0 bytes, 1994-05-06 10:20)\n"
           "  removed \\OLD\\GONE.TXT (5 bytes, 1994-05-06 10:20)\n"
           "  changed \\SAVES\\SLOT1.DAT: size 1399000 -> 1400000\n"
           "  changed \\SAVES\\SLOT2.DAT: time 10:20:00 -> 10:20:02\n"
           "  changed \\My Letters\\letter to grandpa.txt: long name letter to grandma.txt -> letter to "
           "grandpa.txt\n"},
  };
  // Each case overwrites the same image path but does not scan again, so each is compared with the
  // one state catalogued above. The cases stay independent as long as verify writes nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.image("saves.img", c.now.build());
    const CliRun r = m.run("verify", {"B:ABC", image});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out + "Verified 1 diskette against B:DKEEPFIL.ABC: " +
                         (c.status == exitcode::kOk ? "1 unchanged, 0 changed" : "0 unchanged, 1 changed") +
                         ", 0 not in the catalog.\n");
  }
  EXPECT_EQ(slurp(m.catalog()), catalogBefore) << "verify only reads";
  EXPECT_EQ(slurp(m.index()), indexBefore) << "verify only reads";

  // Without the index the catalog's root entries are all there is, as before it.
  fs::remove(m.index());
  // SLOT1.DAT has grown to 1,400,000 bytes, but it lies in a folder and the root entries are as
  // before. With no index to hold the tree, the expected answer is therefore "unchanged".
  m.image("saves.img", below.build());
  const CliRun root = m.run("verify", {"B:ABC", image});
  EXPECT_EQ(root.status, exitcode::kOk) << root.out;
  EXPECT_EQ(root.out.substr(0, root.out.find('\n') + 1), head + "unchanged\n");
}

// Two diskettes of one label and one root, other below it (the second
// catalogued with --again): each image is the one whose whole tree it has.
TEST(VerifyTree, OfTwoDiskettesWithOneRootEachImageIsTheOneWithItsTree) {
  Machine m;
  Saves other;
  other.slot1 = 1'400'000;
  const std::string first = m.image("first.img", Saves{}.build()),
                    second = m.image("second.img", other.build());
  ASSERT_EQ(m.run("scan", {"B:ABC", first}).status, exitcode::kOk);
  ASSERT_EQ(m.run("scan", {"B:ABC", "--again", second}).status, exitcode::kOk);
  // Label and root entries cannot tell these two apart; the size of SAVES\SLOT1.DAT can, 1,399,000
  // against 1,400,000. The record numbers 6 and 11 in the output show which catalogued diskette
  // each image was matched to, so a swap or an "ambiguous" would fail.
  const CliRun r = m.run("verify", {"B:ABC", first, second});
  EXPECT_EQ(r.status, exitcode::kOk) << r.out;
  EXPECT_EQ(
      r.out,
      first + ": SAVES, record 6: unchanged\n" + second + ": SAVES, record 11: unchanged\n" +
          "Verified 2 diskettes against B:DKEEPFIL.ABC: 2 unchanged, 0 changed, 0 not in the catalog.\n");
}

// A diskette of one file in a subdirectory, catalogued with its contents hashed.
std::vector<uint8_t> hashedDisk() {
  return fat::mustBuild(ImageBuilder(DiskFormat::k360K)
                            .label("HASHED")
                            .file("ROOT.TXT", 3000, kDate, kTime)
                            .dir("SUB", kDate, kTime)
                            .file("SUB/DEEP.BIN", 70'000, kDate, kTime)
                            .file("SUB/EMPTY.TXT", 0, kDate, kTime));
}
// Counted from zero with folders included: ROOT.TXT is 0, SUB is 1, SUB\DEEP.BIN is 2. Adding or
// reordering entries in hashedDisk before DEEP.BIN would make the tests below damage and check
// another entry.
constexpr size_t kDeep = 2;  // SUB\DEEP.BIN in tree order

std::string sha1Of(const std::vector<uint8_t>& bytes) { return hashing::hashBytes(bytes).sha1Hex(); }

TEST(VerifyTree, ADisketteCataloguedWithHashesHasItsFilesAndItsImageComparedByContents) {
  Machine m;
  const std::vector<uint8_t> raw = hashedDisk();
  const std::string image = m.image("hashed.img", raw);
  ASSERT_EQ(m.run("scan", {"B:ABC", image}).status, exitcode::kOk);
  // The scan above ran without --hash, so this call supplies the digests that verify compares
  // with. The test of a catalog without hashes leaves it out and gets no comparison of contents.
  hashTreesOf(m.catalog(), {image});
  // Read while hashed.img still holds the original bytes; the cases below overwrite that file.
  const std::string deepBefore = hashedTreeOf(image).entries.at(kDeep).digests->sha1Hex();
  const ImageSpots spots = spotsOf(raw, kDeep);

  std::vector<uint8_t> inFile = raw, inFreeSpace = raw, broken = raw;
  // A 360K diskette has clusters of 1024 bytes, so 40,000 bytes in is far beyond the first one. A
  // digest that covered just the first cluster would miss this flip.
  inFile.at(spots.fileStart + 40'000) ^= 0x01;  // in the file's second cluster or later
  // The files and the folder take 73 clusters of 1024 bytes (3 for ROOT.TXT, 1 for SUB, 69 for
  // DEEP.BIN), which leaves the end of the diskette free. The flip then alters the digest of the
  // image and of no file.
  inFreeSpace.at(spots.lastCluster + 7) ^= 0x80;
  // The directory entry still says 70,000 bytes while the chain now yields one cluster, so the
  // file has to be reported as unreadable, not as shorter.
  endChainAtFirstCluster(broken, kDeep);
  // Written under another name so that hashed.img is left alone. The check that the digests differ
  // proves that the flipped bit really lies inside DEEP.BIN; without it a misplaced offset would
  // give a misleading failure later.
  const std::string deepAfter =
      hashedTreeOf(m.image("probe.img", inFile)).entries.at(kDeep).digests->sha1Hex();
  ASSERT_NE(deepAfter, deepBefore);
  // The same sectors in another container: the file on disk differs from the raw image, yet verify
  // must find nothing changed. So the image digest has to be taken over the sectors and not over
  // the bytes of the image file.
  const std::optional<std::vector<uint8_t>> td0 = fat::teleDiskTwin(raw);
  ASSERT_TRUE(td0);
  // A file added below the root whose chain is broken: named with why it cannot be read.
  std::vector<uint8_t> addedBroken = fat::mustBuild(ImageBuilder(DiskFormat::k360K)
                                                        .label("HASHED")
                                                        .file("ROOT.TXT", 3000, kDate, kTime)
                                                        .dir("SUB", kDate, kTime)
                                                        .file("SUB/DEEP.BIN", 70'000, kDate, kTime)
                                                        .file("SUB/EMPTY.TXT", 0, kDate, kTime)
                                                        .file("SUB/NEW.BIN", 3000, kDate, kTime));
  // Entry 4 is SUB\NEW.BIN, which follows EMPTY.TXT at 3. Its 3000 bytes need three clusters of
  // 1024, so ending the chain at the first leaves it too short.
  endChainAtFirstCluster(addedBroken, 4);
  const uint32_t newCluster = spotsOf(addedBroken, 4).firstCluster;

  const std::string head = ": HASHED, record 4: ";
  const struct {
    const char* what;
    std::string name;
    std::vector<uint8_t> bytes;
    int status;
    std::string lines;
  } cases[] = {
      {"the same bytes", "hashed.img", raw, exitcode::kOk, head + "unchanged (contents checked)\n"},
      {"the same sectors in a TeleDisk image", "hashed.td0", *td0, exitcode::kOk,
       head + "unchanged (contents checked)\n"},
      {"one bit of a file flipped, its size and date as they were", "hashed.img", inFile, exitcode::kFailure,
       head + "0 added, 0 removed, 1 changed\n  changed \\SUB\\DEEP.BIN: contents sha1 " + deepBefore +
           " -> " + deepAfter + "\n"},
      {"one bit of free space flipped", "hashed.img", inFreeSpace, exitcode::kFailure,
       head + "0 added, 0 removed, 0 changed\n  image changed, though no file did: sha1 " + sha1Of(raw) +
           " -> " + sha1Of(inFreeSpace) + "\n"},
      {"a file whose chain now ends at its first cluster", "hashed.img", broken, exitcode::kFailure,
       head + "0 added, 0 removed, 1 changed\n  changed \\SUB\\DEEP.BIN: cannot be read now (its cluster " +
           "chain ends before its size at cluster " + std::to_string(spots.firstCluster) + ")\n"},
      {"a file added that cannot be read", "hashed.img", addedBroken, exitcode::kFailure,
       head +
           "1 added, 0 removed, 0 changed\n  added   \\SUB\\NEW.BIN (3000 bytes, 1994-05-06 10:20; cannot "
           "be " +
           "read: its cluster chain ends before its size at cluster " + std::to_string(newCluster) + ")\n"},
  };
  // The text before "Verified" is compared whole, so an extra line fails too. In the cases where a
  // file changed, the sectors differ as well, but no "image changed" line is expected: that one is
  // for a change that no file accounts for.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = m.image(c.name, c.bytes);
    const CliRun r = m.run("verify", {"B:ABC", path});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("Verified")), path + c.lines);
  }
}

// Here the damaged diskette is the catalogued one, so the index records why DEEP.BIN could not be
// read, and verify must repeat that reason in both cases. Unreadable both times is named yet exits
// with kOk; becoming readable counts as a change and exits with kFailure.
TEST(VerifyTree, AFileUnreadableWhenCataloguedIsNamedAndOneReadableNowIsAChange) {
  Machine m;
  const std::vector<uint8_t> raw = hashedDisk();
  std::vector<uint8_t> broken = raw;
  endChainAtFirstCluster(broken, kDeep);
  const std::string image = m.image("hashed.img", broken);
  ASSERT_EQ(m.run("scan", {"B:ABC", image}).status, exitcode::kOk);
  hashTreesOf(m.catalog(), {image});
  // Taken from the undamaged bytes: cutting the chain after its first cluster does not move that
  // cluster, so the number holds for the broken image too.
  const std::string why =
      "its cluster chain ends before its size at cluster " + std::to_string(spotsOf(raw, kDeep).firstCluster);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int status;
    std::string lines;
  } cases[] = {
      {"unreadable then and now", broken, exitcode::kOk,
       ": HASHED, record 4: unchanged (contents checked)\n  unreadable \\SUB\\DEEP.BIN: " + why +
           " (so when catalogued too)\n"},
      {"readable now", raw, exitcode::kFailure,
       ": HASHED, record 4: 0 added, 0 removed, 1 changed\n  changed \\SUB\\DEEP.BIN: readable now (could "
       "not "
       "be read when catalogued: " +
           why + ")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m.image("hashed.img", c.bytes);
    const CliRun r = m.run("verify", {"B:ABC", image});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("Verified")), image + c.lines);
  }
}

TEST(VerifyTree, ACatalogWithoutHashesComparesNoContentsAndHashSaysSo) {
  Machine m;
  const std::vector<uint8_t> raw = hashedDisk();
  const std::string image = m.image("plain.img", raw);
  ASSERT_EQ(m.run("scan", {"B:ABC", image}).status, exitcode::kOk);
  std::vector<uint8_t> inFile = raw;
  // One bit changes while size, date and time stay, so nothing but a digest could show it.
  inFile.at(spotsOf(raw, kDeep).fileStart + 5) ^= 0x01;
  m.image("plain.img", inFile);
  const CliRun plain = m.run("verify", {"B:ABC", image});
  EXPECT_EQ(plain.status, exitcode::kOk) << "nothing to compare the bytes with: " << plain.out;
  EXPECT_EQ(plain.out.substr(0, plain.out.find("Verified")), image + ": HASHED, record 4: unchanged\n");
  // Hashing the image now does not help when the catalog holds no digest to set against it. The
  // run still exits with kOk, and the added line keeps "unchanged" from being taken as a check of
  // the contents.
  const CliRun hashed = m.run("verify", {"B:ABC", "--hash", image});
  EXPECT_EQ(hashed.status, exitcode::kOk) << hashed.out;
  EXPECT_EQ(hashed.out.substr(0, hashed.out.find("Verified")),
            image + ": HASHED, record 4: unchanged\n  contents not compared: not catalogued with --hash\n");
  const CliRun help = m.run("verify", {"--help"});
  EXPECT_NE(help.out.find("--hash"), std::string::npos) << help.out;
}

// verify and dupes read a catalog whose index is not ours by its root entries, say so, and leave the file.
TEST(VerifyTree, AnIndexThatIsNotOursLeavesTheRootEntriesAndIsLeftAlone) {
  Machine m;
  const std::string image = m.image("saves.img", Saves{}.build());
  ASSERT_EQ(m.run("scan", {"B:ABC", image}).status, exitcode::kOk);
  const std::string foreign(4096, 'x');
  spit(m.index(), foreign);
  Saves below;
  // A change below the root, which the root entries cannot show. The "unchanged" status that
  // follows therefore fits a comparison by those entries alone.
  below.slot1 = 1'400'000;
  m.image("saves.img", below.build());
  const CliRun verify = m.run("verify", {"B:ABC", image});
  EXPECT_EQ(verify.status, exitcode::kOk) << "the root entries are as they were: " << verify.out;
  EXPECT_NE(verify.err.find("root entries only"), std::string::npos) << verify.err;
  const CliRun dupes = m.run("dupes", {"B:ABC"});
  EXPECT_EQ(dupes.status, exitcode::kOk) << dupes.err;
  EXPECT_NE(dupes.err.find("root entries only"), std::string::npos) << dupes.err;
  // Checked after both commands, so neither verify nor dupes may rebuild or replace an index they
  // do not recognise.
  EXPECT_EQ(slurp(m.index()), foreign);
}

}  // namespace
}  // namespace dk
