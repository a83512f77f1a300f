#include "cli/dupes_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalog_fixture.h"
#include "cli/hashed_trees_fixture.h"
#include "cli_test_support.h"
#include "fixture_support.h"
#include "image_machine.h"
#include "teledisk_builder.h"

namespace dk {
namespace {

TEST(Dupes, CopiesOnOtherDiskettesAndLabelsThatCollide) {
  CatalogMachine m;
  CatalogRecord described = fileEntry("COMMAND", "COM", "TWO", 25307);
  described.setLeft(field::description, "user fields do not count");
  m.put({fileEntry("COMMAND", "COM", "ONE", 25307), fileEntry("GAMES", "...", "ONE", 0),
         fileEntry("X", "TXT", "ONE"), labelEntry("ONE", 3),  //
         described, fileEntry("GAMES", "...", "TWO", 0), fileEntry("X", "TXT", "TWO", 2),
         labelEntry("TWO", 3), fileEntry("COMMAND", "COM", "ONE", 25307), labelEntry("ONE", 1)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun r = cli.run("dupes", {"B:TST"});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.out,
            "Files on more than one diskette (name, extension, size, date and time equal):\n"
            "COMMAND .COM 25307   -  -     :    on 3 diskettes\n"
            "    B:DKEEPFIL.TST  ONE  record 2\n"
            "    B:DKEEPFIL.TST  TWO  record 6\n"
            "    B:DKEEPFIL.TST  ONE  record 10\n"
            "\n"
            "Labels on more than one diskette:\n"
            "ONE on 2 diskettes\n"
            "    B:DKEEPFIL.TST  record 5, 3 files\n"
            "    B:DKEEPFIL.TST  record 11, 1 file\n");
}

TEST(Dupes, NoneAndTheExitStatuses) {
  CatalogMachine m;
  m.put({fileEntry("A", "TXT", "ONE"), labelEntry("ONE", 1), fileEntry("A", "TXT", "TWO", 2),
         labelEntry("TWO", 1)});
  CliRunner cli;
  cli.drives = DriveMap::defaults(m.dir.path());
  const CliRun r = cli.run("dupes", {"B:TST"});
  EXPECT_EQ(r.out,
            "Files on more than one diskette (name, extension, size, date and time equal):\n    none\n\n"
            "Labels on more than one diskette:\n    none\n");
  EXPECT_EQ(cli.run("dupes", {}).status, exitcode::kUsage);
  const CliRun missing = cli.run("dupes", {"B:TST", "B:NOP"});
  EXPECT_EQ(missing.status, exitcode::kFailure);
  EXPECT_NE(missing.err.find("B:DKEEPFIL.NOP: no such catalog"), std::string::npos);
}

// --- Whole trees and true sizes ------------------------------------------------

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::ImageBuilder;

constexpr uint16_t kDate = fat::dosDate(1994, 5, 6), kTime = fat::dosTime(10, 20);

// A file of 1,400,000 bytes is kept in its record as 400000. With the
// diskettes' trees, copies pair at any depth by their true sizes; a record
// whose six digits may have been cut pairs only with such records.
TEST(Dupes, CopiesAtAnyDepthPairByTrueSizesAndACutSizeOnlyWithItsLike) {
  ImageMachine m;
  ImageBuilder one(DiskFormat::k1440K), two(DiskFormat::k1440K), three(DiskFormat::k1440K);
  one.label("ONE").file("README.TXT", 10, kDate, kTime).dir("SAVES", kDate, kTime);
  one.file("SAVES/SLOT1.DAT", 1'400'000, kDate, kTime);
  two.label("TWO").file("SLOT1.DAT", 400'000, kDate, kTime).dir("BACKUP", kDate, kTime);
  two.file("BACKUP/README.TXT", 10, kDate, kTime);
  three.label("THREE").dir("OLD", kDate, kTime).file("OLD/SLOT1.DAT", 1'400'000, kDate, kTime);
  ASSERT_EQ(m.cli
                .run("scan",
                     {"B:TST", m.image("one.img", one), m.image("two.img", two), m.image("three.img", three)})
                .status,
            exitcode::kOk);
  // A catalog without an index: its records are all that is known.
  ImageBuilder four(DiskFormat::k1440K), five(DiskFormat::k1440K);
  four.label("FOUR").file("SLOT1.DAT", 400'000, kDate, kTime).file("README.TXT", 10, kDate, kTime);
  five.label("FIVE").file("SLOT1.DAT", 1'400'000, kDate, kTime);
  ASSERT_EQ(m.cli.run("scan", {"B:OLD", m.image("four.img", four), m.image("five.img", five)}).status,
            exitcode::kOk);
  ASSERT_TRUE(fs::remove(m.catalog("OLD") + ".index.sqlite"));

  const CliRun r = m.cli.run("dupes", {"B:TST", "B:OLD"});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(0, r.out.find("\nLabels")),
            "Files on more than one diskette (name, extension, size, date and time equal):\n"
            "README  .TXT    10  5-06-94 10:20A on 3 diskettes\n"
            "    B:DKEEPFIL.TST  ONE  \\README.TXT, record 2\n"
            "    B:DKEEPFIL.TST  TWO  \\BACKUP\\README.TXT\n"
            "    B:DKEEPFIL.OLD  FOUR  record 3\n"
            "SLOT1   .DAT 1400000  5-06-94 10:20A on 2 diskettes\n"
            "    B:DKEEPFIL.TST  ONE  \\SAVES\\SLOT1.DAT\n"
            "    B:DKEEPFIL.TST  THREE  \\OLD\\SLOT1.DAT\n"
            "SLOT1   .DAT #0000  5-06-94 10:20A on 2 diskettes\n"
            "    B:DKEEPFIL.OLD  FOUR  record 2\n"
            "    B:DKEEPFIL.OLD  FIVE  record 5\n")
      << r.out;
}

// ALPHA, its TeleDisk twin catalogued again, and GAMMA, catalogued with
// their contents hashed. The image builder fills a file from its name's
// first letter and its size, so DATA.BIN, SUB\DATA.OLD and DOC.TXT of 5,000
// bytes hold the same bytes.
TEST(Dupes, ContentFindsTheSameBytesWhateverTheirNamesAndTheSameDiskettesWhateverTheirImages) {
  ImageMachine m;
  ImageBuilder alpha(DiskFormat::k360K), gamma(DiskFormat::k360K), plain(DiskFormat::k360K);
  alpha.label("ALPHA").file("DATA.BIN", 5000, kDate, kTime).file("NOTE.TXT", 100, kDate, kTime);
  alpha.file("EMPTY.TXT", 0, kDate, kTime).dir("SUB", kDate, kTime).file("SUB/DATA.OLD", 5000, kDate, kTime);
  gamma.label("GAMMA").file("DOC.TXT", 5000, kDate, kTime).file("EMPTY.DAT", 0, kDate, kTime);
  plain.label("PLAIN").file("DOC.TXT", 5000, kDate, kTime);
  const std::vector<uint8_t> raw = fat::mustBuild(alpha);
  const std::optional<std::vector<uint8_t>> td0 = fat::teleDiskTwin(raw);
  ASSERT_TRUE(td0);
  const std::string a = m.image("alpha.img", raw), twin = m.image("alpha.td0", *td0),
                    g = m.image("gamma.img", gamma), p = m.image("plain.img", plain);
  ASSERT_EQ(m.cli.run("scan", {"B:TST", a, g}).status, exitcode::kOk);
  ASSERT_EQ(m.cli.run("scan", {"B:TST", "--again", twin}).status, exitcode::kOk);
  ASSERT_EQ(m.cli.run("scan", {"B:TST", p}).status, exitcode::kOk);
  hashTreesOf(m.catalog("TST"), {a, g, twin, ""});  // PLAIN keeps the tree scan gave it
  ASSERT_EQ(m.cli.run("scan", {"B:NOH", p}).status, exitcode::kOk);

  const IndexedDiskette tree = hashedTreeOf(a);
  const std::string data = tree.entries.at(0).digests->sha1Hex(),
                    note = tree.entries.at(1).digests->sha1Hex();
  const CliRun r = m.cli.run("dupes", {"--content", "B:TST", "B:NOH"});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.out,
            "B:DKEEPFIL.TST: 1 of 4 diskettes not read with --hash, their files not compared\n"
            "no diskette of B:DKEEPFIL.NOH was read with --hash: scan it with --hash\n"
            "\n"
            "Files with the same contents (size and SHA-1 equal) in more than one place:\n"
            "5000 bytes, sha1 " +
                data +
                ", in 5 places on 3 diskettes\n"
                "    B:DKEEPFIL.TST  ALPHA  \\DATA.BIN\n"
                "    B:DKEEPFIL.TST  ALPHA  \\SUB\\DATA.OLD\n"
                "    B:DKEEPFIL.TST  GAMMA  \\DOC.TXT\n"
                "    B:DKEEPFIL.TST  ALPHA  \\DATA.BIN\n"
                "    B:DKEEPFIL.TST  ALPHA  \\SUB\\DATA.OLD\n"
                "100 bytes, sha1 " +
                note +
                ", in 2 places on 2 diskettes\n"
                "    B:DKEEPFIL.TST  ALPHA  \\NOTE.TXT\n"
                "    B:DKEEPFIL.TST  ALPHA  \\NOTE.TXT\n"
                "\n"
                "Diskettes with the same sectors (byte-identical images):\n"
                "368640 bytes, sha1 " +
                hashing::hashBytes(raw).sha1Hex() +
                ", on 2 diskettes\n"
                "    B:DKEEPFIL.TST  ALPHA  record 6  " +
                a +
                " (raw image)\n"
                "    B:DKEEPFIL.TST  ALPHA  record 14  " +
                twin + " (sectors decoded from the image)\n")
      << r.out;

  // Without --content the same catalogs give the copies by name, as ever.
  const CliRun names = m.cli.run("dupes", {"B:TST", "B:NOH"});
  EXPECT_EQ(names.status, exitcode::kOk);
  EXPECT_NE(names.out.find("DOC     .TXT  5000  5-06-94 10:20A on 3 diskettes\n"), std::string::npos)
      << names.out;
  const CliRun help = m.cli.run("dupes", {"--help"});
  EXPECT_NE(help.out.find("--content"), std::string::npos);
}

}  // namespace
}  // namespace dk
