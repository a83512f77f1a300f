// What scan says of every member of an archive, each read once in member
// order: a solid .7z of a hundred distinct diskettes all catalogued, also as
// 7z itself packs them (one solid block, or one per extension), with an odd
// member named among them; a .zip of 20,000 small diskettes walked to its
// end; each damaged and over-limit form with its own line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "archive_builder.h"
#include "catalog/catalog_record.h"
#include "cli_test_support.h"
#include "diskette/sector_image.h"
#include "fixture_support.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::ArchiveKind;
using fat::DiskFormat;
using fat::ImageBuilder;
using Members = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

std::vector<uint8_t> disk(const std::string& label, DiskFormat format = DiskFormat::k160K) {
  return fat::mustBuild(ImageBuilder(format).label(label).file("A.TXT", 100, fat::dosDate(1988, 8, 8), 0));
}

// A diskette of eight sectors (4 KB): boot sector, FAT, root directory and one
// cluster, as small as a FAT volume gets; twenty thousand of them stay small.
std::vector<uint8_t> tinyDisk(const std::string& label) {
  std::vector<uint8_t> bytes = disk(label);
  bytes[0x13] = 8;  // total sectors
  bytes[0x14] = 0;
  bytes.resize(size_t{8} * 512);
  return bytes;
}

std::string label(size_t i) { return "D" + std::to_string(100000 + i).substr(1); }

// Whether the program can be run (a package the tests use where installed).
bool installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// "Catalogued N diskettes" of a scan's summary, or -1.
long cataloguedIn(const std::string& out) {
  const size_t at = out.find("Catalogued ");
  return at == std::string::npos ? -1 : std::stol(out.substr(at + 11));
}

TEST(ArchiveMembers, ASolidSevenZipOfAHundredDistinctDiskettesIsCataloguedWhole) {
  TempDir dir;
  Members members;
  for (size_t i = 0; i < 100; ++i) {
    members.emplace_back(label(i) + ".IMG", disk(label(i)));
    if (i == 40) members.emplace_back("README.TXT", std::vector<uint8_t>(300, 'r'));
    if (i == 60) members.emplace_back("JUNK.IMG", std::vector<uint8_t>(5000, 0x5A));
  }
  const std::string archive = dir.path() + "/pile.7z";
  fat::writeFile(archive, fat::packArchive(ArchiveKind::SevenZip, members));
  CliRunner cli;
  const std::string catalog = dir.path() + "/DKEEPFIL.SOL";
  const CliRun r = cli.run("scan", {catalog, archive});
  EXPECT_EQ(r.status, exitcode::kFailure) << "the junk member fails";
  EXPECT_EQ(r.err, "dirkeep scan: " + archive + ":JUNK.IMG: not a FAT12/FAT16 diskette image\n");
  EXPECT_NE(r.out.find("Catalogued 100 diskettes (200 entries); 1 failed."), std::string::npos) << r.out;
  // In member order: the first line is the first member's, the last the last's.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), archive + ":D00000.IMG: D00000, 1 file, 100 bytes");
  EXPECT_NE(r.out.find(archive + ":D00099.IMG: D00099, 1 file, 100 bytes\nCatalogued"), std::string::npos);

  // verify reads the same members again, each once.
  const CliRun v = cli.run("verify", {catalog, archive});
  EXPECT_NE(v.out.find("Verified 101 diskettes against " + catalog +
                       ": 100 unchanged, 0 changed, 0 not in "
                       "the catalog, 1 not read."),
            std::string::npos)
      << v.out;
}

// As 7z packs a folder by default (one solid block), and with a block per
// extension (-ms=e): every diskette catalogued, the odd member named.
TEST(ArchiveMembers, SevenZipsOwnSolidArchivesAreCataloguedWhole) {
  if (!installed("7z")) GTEST_SKIP() << "7z is not installed (Debian's p7zip-full)";
  TempDir dir;
  const std::string loose = dir.path() + "/loose";
  fs::create_directories(loose);
  const char* extensions[] = {".IMG", ".IMA", ".DSK"};
  for (size_t i = 0; i < 100; ++i) fat::writeFile(loose + "/" + label(i) + extensions[i % 3], disk(label(i)));
  fat::writeFile(loose + "/ODD.IMG", std::vector<uint8_t>(3000, 0x33));
  fat::writeFile(loose + "/NOTES.TXT", std::vector<uint8_t>(300, 'n'));
  for (const char* solid : {"", "-ms=e"}) {
    SCOPED_TRACE(solid);
    const std::string archive = dir.path() + "/pile" + solid + ".7z";
    std::string pack = "cd '" + loose + "' && 7z a -t7z ";
    pack += solid;
    pack += " '" + archive + "' . >/dev/null 2>&1";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    CliRunner cli;
    const CliRun r = cli.run("scan", {dir.path() + "/DKEEPFIL.S" + std::to_string(*solid ? 2 : 1), archive});
    EXPECT_EQ(r.err, "dirkeep scan: " + archive + ":ODD.IMG: not a FAT12/FAT16 diskette image\n");
    EXPECT_EQ(cataloguedIn(r.out), 100) << r.out;
  }
}

// 20,000 members: every one is read, in one pass; a catalog holds the first
// 4,943 of them, and the scan says how many it did not catalogue.
TEST(ArchiveMembers, AZipOfTwentyThousandDiskettesIsWalkedToItsEnd) {
  TempDir dir;
  constexpr size_t kMembers = 20000;
  Members members;
  for (size_t i = 0; i < kMembers; ++i)
    members.emplace_back("DISKS/" + label(i) + ".IMG", tinyDisk(label(i)));
  const std::string archive = dir.path() + "/many.zip";
  const std::vector<uint8_t> zip = fat::packArchive(ArchiveKind::Zip, members);
  members.clear();
  EXPECT_LT(zip.size(), size_t{16} << 20);
  fat::writeFile(archive, zip);

  CliRunner cli;
  const std::string catalog = dir.path() + "/DKEEPFIL.BIG";
  const CliRun r = cli.run("scan", {catalog, archive});
  const long fit = (kRefuseDisketteAtTotal + 1) / 2;  // each diskette is a file and a label
  EXPECT_EQ(cataloguedIn(r.out), fit) << r.err;
  EXPECT_NE(r.out.find("; " + std::to_string(kMembers - static_cast<size_t>(fit)) + " not catalogued."),
            std::string::npos)
      << r.out.substr(r.out.rfind("Catalogued"));
  EXPECT_NE(r.err.find("scan stopped"), std::string::npos);

  const CliRun v = cli.run("verify", {catalog, archive});
  EXPECT_NE(v.out.find("Verified 20000 diskettes against " + catalog + ": " + std::to_string(fit) +
                       " unchanged, 0 changed, " + std::to_string(kMembers - static_cast<size_t>(fit)) +
                       " not in the catalog."),
            std::string::npos)
      << v.out.substr(v.out.rfind("Verified"));
  EXPECT_NE(v.out.find(archive + ":DISKS/D19999.IMG: D19999: not in " + catalog + "\n"), std::string::npos);
}

// Each way an archive fails says so, with libarchive's reason where it has
// one, counted as failed; a link or device named as an image is skipped.
TEST(ArchiveMembers, EachDamagedOrOversizedFormHasItsOwnLine) {
  TempDir dir;
  const std::vector<uint8_t> one = disk("ONE"), two = disk("TWO");
  std::vector<uint8_t> bomb = disk("BOMB");
  bomb.resize(fat::kMaxUnpackedBytes + 1, 0);
  auto truncated = [](std::vector<uint8_t> bytes) {
    bytes.resize(bytes.size() * 3 / 4);
    return bytes;
  };
  std::vector<uint8_t> badCrc =
      fat::packArchive(ArchiveKind::Zip, {{"ONE.IMG", one}, {"TWO.IMG", two}}, true);
  const std::string mark = "TWO        ";  // the second diskette's label in its root
  std::search(badCrc.begin() + static_cast<std::ptrdiff_t>(badCrc.size() / 2), badCrc.end(), mark.begin(),
              mark.end())[0] ^= 1;
  using Kind = fat::SpecialMember::Kind;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string said;  // the start of the line on standard error, after "dirkeep scan: DIR/"
    long catalogued;
  } cases[] = {
      {"cut.zip", truncated(fat::packArchive(ArchiveKind::Zip, {{"ONE.IMG", one}, {"TWO.IMG", two}})),
       "cut.zip:TWO.IMG: damaged in the archive (ZIP decompression failed", 1},
      {"cut.7z", truncated(fat::packArchive(ArchiveKind::SevenZip, {{"ONE.IMG", one}, {"TWO.IMG", two}})),
       "cut.7z: damaged archive (", 0},
      {"cut.tar", truncated(fat::packArchive(ArchiveKind::Tar, {{"ONE.IMG", one}, {"TWO.IMG", two}})),
       "cut.tar:TWO.IMG: damaged in the archive (Truncated tar archive)", 1},
      {"cut.img.gz", truncated(fat::packArchive(ArchiveKind::Gzip, {{"c.img", one}})),
       "cut.img.gz: damaged archive (truncated gzip input)", 0},
      {"cut.img.bz2", truncated(fat::packArchive(ArchiveKind::Bzip2, {{"c.img", one}})),
       "cut.img.bz2: damaged archive (truncated bzip2 input)", 0},
      {"cut.img.xz", truncated(fat::packArchive(ArchiveKind::Xz, {{"c.img", one}})),
       "cut.img.xz: damaged archive (", 0},
      {"crc.zip", badCrc, "crc.zip:TWO.IMG: damaged in the archive (ZIP bad CRC", 1},
      {"big.img.gz", fat::packArchive(ArchiveKind::Gzip, {{"b.img", bomb}}),
       "big.img.gz: unpacks to more than 16 MB - not read", 0},
      {"big.img.bz2", fat::packArchive(ArchiveKind::Bzip2, {{"b.img", bomb}}),
       "big.img.bz2: unpacks to more than 16 MB - not read", 0},
      {"big.img.xz", fat::packArchive(ArchiveKind::Xz, {{"b.img", bomb}}),
       "big.img.xz: unpacks to more than 16 MB - not read", 0},
      {"links.tar",
       fat::packTar({{"ONE.IMG", one}}, {{"LINK.IMG", Kind::SymbolicLink}, {"PIPE.IMG", Kind::Fifo}}),
       "links.tar:LINK.IMG: a symbolic link, not a diskette image - skipped\n"
       "dirkeep scan: DIR/links.tar:PIPE.IMG: a FIFO, not a diskette image - skipped",
       1},
      {"none.zip", fat::packArchive(ArchiveKind::Zip, {{"README.TXT", {'r'}}}),
       "none.zip: no diskette images in this archive", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path() + "/" + c.name;
    fat::writeFile(path, c.bytes);
    CliRunner cli;
    const std::string catalog = dir.path() + "/DKEEPFIL.DMG";
    fs::remove(catalog);
    const CliRun r = cli.run("scan", {catalog, path});
    std::string said = c.said;
    for (size_t at; (at = said.find("DIR/")) != std::string::npos;) said.replace(at, 3, dir.path());
    EXPECT_EQ(r.err.substr(0, 14 + dir.path().size() + 1 + said.size()),
              "dirkeep scan: " + dir.path() + "/" + said)
        << r.err;
    EXPECT_EQ(r.err.find("not a FAT12/FAT16"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, exitcode::kFailure);
    EXPECT_EQ(cataloguedIn(r.out), c.catalogued) << r.out;
    EXPECT_NE(r.out.find(" failed."), std::string::npos) << "counted as failed: " << r.out;
  }
}

}  // namespace
}  // namespace dk
