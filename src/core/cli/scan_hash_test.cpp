// scan --hash and what reads its digests back: every file at any depth and
// the image hashed into the deep index, a file whose chain breaks named with
// where and counted, the scan going on; scan --update --hash giving an
// unhashed tree its digests, and scan --update without it keeping the
// digests of the files that did not change; find --hash by a digest in
// part, and its usage; tree --hash.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_text.h"
#include "cli/image_reading.h"
#include "cli_fault_sweep.h"
#include "cli_test_support.h"
#include "diskette/fat_volume.h"
#include "fixture_support.h"
#include "image_machine.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::ImageBuilder;

const uint16_t kDate = fat::dosDate(1990, 1, 2), kTime = fat::dosTime(10, 20);

ImageBuilder hashedDisk() {
  return ImageBuilder(DiskFormat::k360K)
      .label("HASHED")
      .file("ROOT.TXT", 3000, kDate, kTime)
      .dir("SUB", kDate, kTime)
      .file("SUB/DEEP.BIN", 70'000, kDate, kTime)
      .file("SUB/KEEP.TXT", 1'000, kDate, kTime);
}

// The tree of the one diskette at `path`, as a read that hashes gives it.
IndexedDiskette hashedTreeOf(const std::string& path) {
  IndexedDiskette tree;
  (void)readImagesIn(path, ImageReadOptions{false, true}, realHostFiles(),
                     [&](const std::string&, ImageRead& r) {
                       tree = r.tree;
                       return NextImage::Go;
                     });
  return tree;
}

// A file's line in tree's listing: its name indented, its size, its date and time, then `rest`.
std::string treeLine(const std::string& name, uint32_t size, const std::string& rest) {
  const std::string digits = std::to_string(size);
  return name + std::string(54 - name.size() - digits.size(), ' ') + digits + "  1990-01-02 10:20  " + rest +
         "\n";
}

struct HashMachine : ImageMachine {
  // The lines of `tree B:ABC LABEL --hash` that hold `text`.
  bool treeSays(const std::string& label, const std::string& text) const {
    const CliRun r = run("tree", {"B:ABC", label, "--hash"});
    EXPECT_EQ(r.status, exitcode::kOk) << r.err;
    return r.out.find(text) != std::string::npos;
  }
};

TEST(ScanHash, EveryFileAndTheImageAreHashedAndAFileThatCannotBeReadIsNamedAndCounted) {
  HashMachine m;
  std::vector<uint8_t> raw = fat::mustBuild(hashedDisk());
  const IndexedDiskette whole = hashedTreeOf(m.image("whole.img", raw));
  const uint32_t cluster = cutChainShort(raw, 2);
  const std::string broken = m.image("broken.img", raw);
  const std::string other =
      m.image("other.img",
              fat::mustBuild(ImageBuilder(DiskFormat::k720K).label("OTHER").file("A.TXT", 10, kDate, kTime)));
  const CliRun r = m.run("scan", {"B:ABC", "--hash", broken, other});
  EXPECT_EQ(r.status, exitcode::kOk) << "a file not hashed is a note, not a failure: " << r.err;
  EXPECT_EQ(r.err, "dirkeep scan: " + broken +
                       ": \\SUB\\DEEP.BIN not hashed: its cluster chain ends before its "
                       "size at cluster " +
                       std::to_string(cluster) + "\n");
  EXPECT_NE(r.out.find("Catalogued 2 diskettes (5 entries); 1 file not hashed.\n"), std::string::npos)
      << r.out;

  // Each file's SHA-1 on its line, the image's digests in the head, the broken file marked.
  const hashing::Digests& root = *whole.entries[0].digests;
  EXPECT_TRUE(m.treeSays("HASHED", treeLine("ROOT.TXT", 3000, root.sha1Hex())));
  EXPECT_TRUE(m.treeSays("HASHED", treeLine("  DEEP.BIN", 70000,
                                            "not hashed: its cluster chain ends before its size at cluster " +
                                                std::to_string(cluster))));
  EXPECT_TRUE(m.treeSays("HASHED", "  image as stored: 368,640 bytes, crc32 " +
                                       hashing::hashBytes(raw).crc32Hex() + "\n    md5 " +
                                       hashing::hashBytes(raw).md5Hex() + "\n"));
  EXPECT_TRUE(m.treeSays("HASHED", "  1 file not hashed\n"));
  const CliRun json = m.run("tree", {"B:ABC", "HASHED", "--hash", "--json"});
  EXPECT_NE(json.out.find("\"name\":\"KEEP.TXT\",\"long_name\":null,\"kind\":\"file\",\"size\":1000,\"date\":"
                          "\"1990-01-02\",\"time\":\"10:20\",\"attributes\":32,\"crc32\":\"" +
                          whole.entries[3].digests->crc32Hex() + "\",\"md5\":\"" +
                          whole.entries[3].digests->md5Hex() + "\",\"sha1\":\"" +
                          whole.entries[3].digests->sha1Hex() + "\",\"unreadable\":null}"),
            std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"hashed\":true,\"image\":{\"size\":368640,\"crc32\":\"" +
                          hashing::hashBytes(raw).crc32Hex() + "\""),
            std::string::npos);
  // Without --hash, tree shows no digests.
  EXPECT_EQ(m.run("tree", {"B:ABC", "HASHED"}).out.find(root.sha1Hex()), std::string::npos);
}

TEST(ScanHash, FindByADigestInPart) {
  HashMachine m;
  const std::vector<uint8_t> raw = fat::mustBuild(hashedDisk());
  const std::string path = m.image("disk.img", raw);
  const IndexedDiskette t = hashedTreeOf(path);
  ASSERT_EQ(m.run("scan", {"B:ABC", "--hash", path}).status, exitcode::kOk);
  const hashing::Digests &deep = *t.entries[2].digests, &root = *t.entries[0].digests;
  std::string upper = deep.sha1Hex().substr(0, 12);
  for (char& c : upper) c = asciiUpper(c);
  const std::string deepLine =
      "B:DKEEPFIL.ABC: HASHED      \\SUB\\DEEP.BIN  70000  1990-01-02 10:20  " + deep.sha1Hex() + "\n";
  const struct {
    std::string hex;
    std::string out;
  } kCases[] = {
      {upper, deepLine},                       // a SHA-1's start, any case
      {deep.md5Hex().substr(0, 9), deepLine},  // an MD5's start
      {deep.crc32Hex(), deepLine},             // a CRC32
      {root.sha1Hex(), "B:DKEEPFIL.ABC: ROOT    .TXT  3000  1-02-90 10:20A HASHED  " + root.sha1Hex() + "\n"},
      {hashing::hashBytes(raw).sha1Hex().substr(0, 20),
       "B:DKEEPFIL.ABC:     DISK       3000       2        HASHED  its image as stored " +
           hashing::hashBytes(raw).sha1Hex() + "\n"},
      {"0000000000", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hex);
    const CliRun r = m.run("find", {"--hash", c.hex, "B:ABC"});
    EXPECT_EQ(r.status, exitcode::kOk) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  const CliRun json = m.run("find", {"--hash", deep.crc32Hex(), "B:ABC", "--json"});
  EXPECT_NE(json.out.find("\"path\":\"\\\\SUB\\\\DEEP.BIN\""), std::string::npos) << json.out;

  for (const char* bad : {"1234567", "12345678901234567890123456789012345678901", "12z45678", "", "--"}) {
    SCOPED_TRACE(bad);
    const CliRun r = m.run("find", {"--hash", bad, "B:ABC"});
    EXPECT_EQ(r.status, exitcode::kUsage);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(m.run("find", {"--hash", deep.crc32Hex(), "--text", "X", "B:ABC"}).status, exitcode::kUsage);

  // A catalog none of whose diskettes was hashed, with an index and without one.
  ASSERT_EQ(m.run("scan", {"B:NOH", path}).status, exitcode::kOk);
  fs::remove(m.dir.path() + "/B/DKEEPFIL.XYZ");
  ASSERT_EQ(m.run("scan", {"B:XYZ", path}).status, exitcode::kOk);
  fs::remove(m.dir.path() + "/B/DKEEPFIL.XYZ.index.sqlite");
  for (const char* ext : {"NOH", "XYZ"}) {
    const CliRun r = m.run("find", {"--hash", deep.crc32Hex(), std::string("B:") + ext});
    EXPECT_EQ(r.status, exitcode::kOk);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              std::string("dirkeep find: no diskette of B:DKEEPFIL.") + ext + " was read with --hash\n");
  }
}

TEST(ScanHash, UpdateWithHashGivesAnUnhashedTreeItsDigestsAndWithoutItKeepsThoseOfUnchangedFiles) {
  HashMachine m;
  const std::string path = m.image("disk.img", fat::mustBuild(hashedDisk()));
  const IndexedDiskette t = hashedTreeOf(path);
  const std::string keep = t.entries[3].digests->sha1Hex(), deep = t.entries[2].digests->sha1Hex();
  ASSERT_EQ(m.run("scan", {"B:ABC", path}).status, exitcode::kOk);
  EXPECT_TRUE(m.treeSays("HASHED", "not read with --hash: no digests"));

  // The same diskette, read with --hash: its tree now has them, the catalog is as it was.
  const std::string before = slurp(m.dir.path() + "/B/DKEEPFIL.ABC");
  const CliRun hashed = m.run("scan", {"B:ABC", "--update", "--hash", path});
  EXPECT_EQ(hashed.status, exitcode::kOk) << hashed.err;
  EXPECT_EQ(slurp(m.dir.path() + "/B/DKEEPFIL.ABC"), before);
  EXPECT_TRUE(m.treeSays("HASHED", keep));
  EXPECT_TRUE(m.treeSays("HASHED", "  image as stored: 368,640 bytes"));

  // Changed (DEEP.BIN grew, a file added), read without --hash: KEEP.TXT and ROOT.TXT keep theirs.
  const std::string changed =
      m.image("disk.img", fat::mustBuild(ImageBuilder(DiskFormat::k360K)
                                             .label("HASHED")
                                             .file("ROOT.TXT", 3000, kDate, kTime)
                                             .dir("SUB", kDate, kTime)
                                             .file("SUB/DEEP.BIN", 70'001, kDate, kTime)
                                             .file("SUB/KEEP.TXT", 1'000, kDate, kTime)
                                             .file("NEW.TXT", 5, kDate, kTime)));
  const CliRun plain = m.run("scan", {"B:ABC", "--update", changed});
  EXPECT_EQ(plain.status, exitcode::kOk) << plain.err;
  EXPECT_NE(plain.out.find("updated at record"), std::string::npos) << plain.out;
  EXPECT_TRUE(m.treeSays("HASHED", "not read with --hash: 2 files keep the digests of an earlier reading"));
  EXPECT_TRUE(m.treeSays("HASHED", keep));
  EXPECT_FALSE(m.treeSays("HASHED", deep)) << "a file that changed keeps none";
  EXPECT_FALSE(m.treeSays("HASHED", "image as stored")) << "the image changed";
  EXPECT_NE(m.run("find", {"--hash", keep.substr(0, 8), "B:ABC"}).out.find("KEEP.TXT"), std::string::npos)
      << "a digest kept is found";

  // And --update --hash reads it whole again.
  ASSERT_EQ(m.run("scan", {"B:ABC", "--update", "--hash", changed}).status, exitcode::kOk);
  EXPECT_TRUE(m.treeSays("HASHED", "  image as stored: 368,640 bytes"));
}

// scan --hash and scan --update --hash under every file fault: a failure
// leaves the catalog byte for byte as it was, success means every diskette
// is in it (the deep index beside it written first, hashed trees and all).
TEST(ScanHash, FaultSweepOfScanAndUpdateWithHashes) {
  for (const bool update : {false, true}) {
    SCOPED_TRACE(update ? "scan --update --hash" : "scan --hash");
    CliScenario s;
    s.name = update ? "scan --update --hash" : "scan --hash";
    s.setUp = [](const std::string& data) {
      fs::create_directories(data + "/img");
      std::vector<uint8_t> raw = fat::mustBuild(hashedDisk());
      (void)cutChainShort(raw, 2);
      fat::writeFile(data + "/img/1.img", raw);
      fat::writeFile(data + "/img/2.img", fat::mustBuild(
                                              // A serial of its own: one shared with the first would make
                                              // that diskette a relabelled OTHER, whenever the index says so.
                                              ImageBuilder(DiskFormat::k720K)
                                                  .serial(0x0720'0720)
                                                  .label("OTHER")
                                                  .file("A.TXT", 10, kDate, kTime)));
      CliRunner cli;
      cli.drives = DriveMap::defaults(data);
      // A catalog that holds OTHER already, read without --hash.
      ASSERT_EQ(cli.run("scan", {"B:ABC", data + "/img/2.img"}).status, exitcode::kOk);
    };
    s.command = "scan";
    s.args = [update](const std::string& data) {
      std::vector<std::string> args{"B:ABC", "--hash", data + "/img"};
      if (update) args.insert(args.begin() + 1, "--update");
      return args;
    };
    s.catalogs = {"B/DKEEPFIL.ABC"};
    s.shape.diskettes = true;
    const SweepReport report = sweepCliFaults(s);
    EXPECT_GT(report.runs, 5) << report.summary();
    EXPECT_EQ(report.faultsFired, report.runs) << report.summary();
    for (const std::string& f : report.failures) ADD_FAILURE() << f;
  }
}

}  // namespace
}  // namespace dk
