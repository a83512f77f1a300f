#include "cli/scan_command.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "archive_builder.h"
#include "catalog/catalog.h"
#include "catalog_invariants.h"
#include "cli/cli_text.h"
#include "cli_test_support.h"
#include "faulty_host_files.h"
#include "fixture_support.h"
#include "input/read_directories.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::dosDate;
using fat::dosTime;
using fat::ImageBuilder;
using namespace fat::attr;

// --- The diskettes ------------------------------------------------------------

struct Diskette {
  std::string name;  // the image's file name in the pile
  std::vector<uint8_t> bytes;
  // What the read-directories command meets: it asks for a label when the
  // diskette has none; it bypasses an empty one and reports one it cannot read.
  enum Kind { Labelled, Unlabelled, Empty, Unreadable } kind;
};

std::vector<Diskette> pile() {
  const uint16_t d = dosDate(1985, 1, 5), t = dosTime(15, 5);
  ImageBuilder full(DiskFormat::k1440K);
  full.label("FULL");
  full.file("MEGA.BIN", 1048576, d, t);  // its size text keeps the last six digits
  for (int i = 0; i < 150; ++i) full.file("F" + std::to_string(10000 + i) + ".DAT", 10u * i, d, t);
  std::vector<uint8_t> junk(368640, 0xF6);
  return {
      {"01-work.img",
       fat::mustBuild(ImageBuilder(DiskFormat::k360K)
                          .label("WORK")
                          .file("COMMAND.COM", 25307, d, t)
                          .file("READ", 70000, dosDate(1984, 12, 24), dosTime(12, 30))
                          .dir("GAMES", 0, 0)
                          .file("IO.SYS", 22100, d, t, kHidden | kSystem | kReadOnly)
                          .file("RO.TXT", 5, dosDate(2000, 10, 1), dosTime(0, 1), kReadOnly)),
       Diskette::Labelled},
      {"02-plain.img",
       fat::mustBuild(ImageBuilder(DiskFormat::k360K).file("A.TXT", 10, 0, 0).file("B.TXT", 20, d, 0)),
       Diskette::Unlabelled},
      {"03-empty.img", fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("NOTHING")), Diskette::Empty},
      {"04-junk.img", junk, Diskette::Unreadable},
      // A "*" in the label reads as no label, as it always has.
      {"05-star.img", fat::mustBuild(ImageBuilder(DiskFormat::k720K).label("A*B").file("X.BAS", 1, d, t)),
       Diskette::Unlabelled},
      {"06-full.img", fat::mustBuild(full), Diskette::Labelled},
      {"07-lower.img",
       fat::mustBuild(ImageBuilder(DiskFormat::k1200K)
                          .label("low\x82"
                                 "r")
                          .file("\x81"
                                "ber.txt",
                                3, d, t)),
       Diskette::Labelled},
  };
}

// `n` diskettes d100.img, d101.img, ... labelled L, each holding one file of its own.
std::vector<Diskette> alike(int n) {
  std::vector<Diskette> disks;
  disks.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    disks.push_back({"d" + std::to_string(100 + i) + ".img",
                     fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("L").file("A.TXT", 1 + i, 0, 0)),
                     Diskette::Labelled});
  return disks;
}

// The label the read-directories command is given for an unlabelled diskette:
// what scan --label-from-name takes, or "-" (which keeps nothing) for a blank one.
std::string typedLabelFor(const Diskette& disk, bool fromName) {
  return fromName ? disk.name.substr(0, disk.name.find('.')) : "-";
}

// The catalog the read-directories command writes for the pile, each diskette
// as the screens ask: Enter to read it, N for its label, a typed label when it
// has none (not written to it), any key after a bypass or a disk error.
std::string catalogWrittenByReadDirectories(const std::vector<Diskette>& disks, bool fromName,
                                            const std::string& existing = "") {
  TestMachine m;
  for (const Diskette& disk : disks) fat::writeFile(m.driveFolder('A') + "/" + disk.name, disk.bytes);
  const std::string catalog = m.driveFolder('B') + "/DKEEPFIL.ABC";
  if (!existing.empty()) spit(catalog, existing);
  m.fake.type("abc").type("a");
  for (const Diskette& disk : disks) {
    m.fake.enter();
    switch (disk.kind) {
      case Diskette::Labelled:
        m.fake.type("n");
        break;
      case Diskette::Unlabelled:
        m.fake.type(typedLabelFor(disk, fromName)).enter().type("n");
        break;
      case Diskette::Empty:
      case Diskette::Unreadable:
        m.fake.type(" ");
        break;
    }
  }
  m.fake.esc();
  EXPECT_EQ(m.run([&] { readDirectories(m.p); }), RunEnd::BackToMenu);
  return slurp(catalog);
}

struct ScanMachine {
  TempDir dir;
  CliRunner cli;
  ScanMachine() {
    cli.drives = DriveMap::defaults(dir.path());
    fs::create_directories(dir.path() + "/cat");
  }
  std::string pileFolder(const std::vector<Diskette>& disks) const {
    std::string folder = dir.path() + "/pile";
    fs::create_directories(folder);
    for (const Diskette& disk : disks) fat::writeFile(folder + "/" + disk.name, disk.bytes);
    return folder;
  }
  std::string catalogPath() const { return dir.path() + "/cat/DKEEPFIL.ABC"; }
};

HeaderCounts countsOf(const std::string& catalog) {
  CatalogRecord header;
  catalog.copy(header.bytes.data(), 87);
  return readHeaderCounts(header);
}

// --- Scan writes what the read-directories command writes ---------------------

TEST(Scan, WritesByteForByteWhatReadDirectoriesWrites) {
  const std::vector<Diskette> disks = pile();
  for (bool fromName : {false, true}) {
    SCOPED_TRACE(fromName ? "--label-from-name" : "blank labels");
    const std::string expected = catalogWrittenByReadDirectories(disks, fromName);
    ASSERT_GT(expected.size(), 87u * 160);

    ScanMachine m;
    const std::string folder = m.pileFolder(disks);
    std::vector<std::string> args{m.catalogPath(), folder};
    if (fromName) args.push_back("--label-from-name");
    const CliRun r = m.cli.run("scan", args);
    EXPECT_EQ(r.status, exitcode::kFailure) << "the unreadable image counts as failed";
    EXPECT_EQ(slurp(m.catalogPath()), expected);
    EXPECT_NE(r.err.find("04-junk.img: not a FAT12/FAT16 diskette image"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("03-empty.img: no files on this diskette - bypassed"), std::string::npos) << r.err;
  }
}

TEST(Scan, ExtendsACatalogTheReadCommandBegan) {
  const std::vector<Diskette> disks = pile();
  const std::vector<Diskette> first(disks.begin(), disks.begin() + 2), second(disks.begin() + 5, disks.end());
  const std::string begun = catalogWrittenByReadDirectories(first, false);
  std::vector<Diskette> all = first;
  all.insert(all.end(), second.begin(), second.end());

  ScanMachine m;
  spit(m.catalogPath(), begun);
  const CliRun r = m.cli.run("scan", {m.catalogPath(), m.pileFolder(second)});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(slurp(m.catalogPath()), catalogWrittenByReadDirectories(second, false, begun));
  EXPECT_EQ(slurp(m.catalogPath()), catalogWrittenByReadDirectories(all, false));
}

// --- What it says, and its exit status ----------------------------------------

TEST(Scan, OneLinePerDisketteAndASummary) {
  ScanMachine m;
  std::vector<Diskette> disks = pile();
  const std::string folder = m.pileFolder(disks);
  const CliRun r = m.cli.run("scan", {"b:abc", folder + "/01-work.img", folder + "/02-plain.img",
                                      folder + "/07-lower.img", "--label-from-name"});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(r.out, folder + "/01-work.img: WORK, 4 files, 95312 bytes\n" +  //
                       folder + "/02-plain.img: 02PLAIN, 2 files, 30 bytes (label from the file name)\n" +
                       folder + "/07-lower.img: low\u00e9r, 1 file, 3 bytes\n" +
                       "Catalogued 3 diskettes (10 entries).\n"
                       "B:DKEEPFIL.ABC holds 3 diskettes, 7 files, 10 entries.\n");
  EXPECT_EQ(countsOf(slurp(m.dir.path() + "/B/DKEEPFIL.ABC")), (HeaderCounts{3, 7, 10}));
}

// One of a thing is singular, and each line of the summary fits 80 columns
// even with every kind of trouble to tell.
TEST(Scan, TheSummaryIsSingularForOneAndFitsEightyColumns) {
  ScanMachine m;
  const std::vector<Diskette> disks = pile();
  const std::string folder = m.pileFolder({disks[0], disks[2], disks[3]});
  const CliRun r = m.cli.run("scan", {"B:ABC", folder});
  EXPECT_EQ(r.status, exitcode::kFailure);
  const size_t from = r.out.find("Catalogued");
  ASSERT_NE(from, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(from),
            "Catalogued 1 diskette (5 entries); 1 failed; 1 bypassed (no files).\n"
            "B:DKEEPFIL.ABC holds 1 diskette, 4 files, 5 entries.\n");
  for (size_t at = from, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << r.out.substr(at, end - at);

  const CliRun one = m.cli.run("scan", {"B:ONE", m.pileFolder({disks[6]}) + "/07-lower.img"});
  EXPECT_NE(one.out.find(": low\u00e9r, 1 file, 3 bytes\n"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("B:DKEEPFIL.ONE holds 1 diskette, 1 file, 2 entries.\n"), std::string::npos)
      << one.out;
}

// A drive letter stands for what the drive map gives it: an image, or a
// folder of images read as a stack.
TEST(Scan, ADriveLetterIsTheImageOrStackOfItsDrive) {
  ScanMachine m;
  const std::vector<Diskette> disks = pile();
  m.cli.drives.paths[0] = m.pileFolder({disks[0], disks[1]});
  m.cli.drives.paths[3] = m.dir.path() + "/pile/01-work.img";
  const CliRun stack = m.cli.run("scan", {"B:ABC", "a:"});
  EXPECT_EQ(stack.status, exitcode::kOk) << stack.err;
  EXPECT_NE(stack.out.find("Catalogued 2 diskettes (8 entries)"), std::string::npos) << stack.out;
  const CliRun image = m.cli.run("scan", {"B:ABC", "D:", "--again"});
  EXPECT_EQ(image.status, exitcode::kOk) << image.err;
  EXPECT_NE(image.out.find("01-work.img: WORK, 4 files"), std::string::npos) << image.out;
  EXPECT_EQ(countsOf(slurp(m.dir.path() + "/B/DKEEPFIL.ABC")).labelCount, 3);
}

// The folders are listed again as the scan reaches them, so what it reads is
// what they hold then. The bar's total is the count taken before: with more
// read the bar stands full, never past it, the total those read; with fewer
// it ends short. A folder no longer readable is told and fails the scan.
TEST(Scan, AFolderChangedAfterItWasCountedIsReadAsItIsThen) {
  struct Case {
    const char* what;
    int added;      // images added (or, below 0, removed) between the count and the read
    int listError;  // the folder's listing when it is reached
    size_t catalogued;
    std::string bar;  // the bar drawn last
    std::string err;
  } cases[] = {
      {"four added", 4, 0, 26, "\rscan [" + std::string(40, '#') + "] 26 of 26 files", ""},
      {"four removed", -4, 0, 18,
       "\rscan [" + std::string(18 * 40 / 22, '#') + std::string(40 - 18 * 40 / 22, '.') + "] 18 of 22 files",
       ""},
      {"no longer readable", 0, EIO, 1,
       "\rscan [" + std::string(40 / 22, '#') + std::string(40 - 40 / 22, '.') + "] 1 of 22 files",
       "/pile: cannot be read (Input/output error)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanMachine m;
    const std::vector<Diskette> disks = alike(26);
    const std::string folder = m.pileFolder({disks.begin(), disks.begin() + 21});
    const std::string alone = m.dir.path() + "/alone.img";
    fat::writeFile(alone, disks[25].bytes);
    int lists = 0;
    m.cli.fileFaults = [&](const HostCall& call) {
      if (call.op != HostOp::List || call.path != folder || ++lists != 2) return HostFault::none();
      for (int i = 0; i < c.added; ++i)
        fat::writeFile(folder + "/" + disks[21 + static_cast<size_t>(i)].name,
                       disks[21 + static_cast<size_t>(i)].bytes);
      for (int i = 0; i < -c.added; ++i) fs::remove(folder + "/" + disks[static_cast<size_t>(i) * 5].name);
      return c.listError != 0 ? HostFault::fail(c.listError) : HostFault::none();
    };
    m.cli.outIsTerminal = true;
    const CliRun r = m.cli.run("scan", {"B:ABC", folder, alone});
    EXPECT_EQ(r.status, c.err.empty() ? exitcode::kOk : exitcode::kFailure) << r.err;
    EXPECT_EQ(r.err, c.err.empty() ? "" : "dirkeep scan: " + m.dir.path() + c.err);
    const size_t last = r.out.rfind("\rscan [");
    ASSERT_NE(last, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(last, c.bar.size()), c.bar);
    EXPECT_NE(r.out.find("Catalogued " + std::to_string(c.catalogued) + " diskette"), std::string::npos)
        << r.out;
  }
}

TEST(Scan, AProgressBarOnATerminalForALongBatch) {
  ScanMachine m;
  const std::vector<Diskette> disks = alike(25);
  m.cli.outIsTerminal = true;
  const CliRun r = m.cli.run("scan", {"B:ABC", m.pileFolder(disks)});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_NE(r.out.find("\rscan [########################################] 25 of 25 files"),
            std::string::npos);
  EXPECT_EQ(r.out.find(".img: L"), std::string::npos) << "no line per diskette under the bar";
  EXPECT_NE(r.out.find("Catalogued 25 diskettes (50 entries)"), std::string::npos);
}

TEST(Scan, ExitStatusesAndMessages) {
  ScanMachine m;
  const std::string good = m.pileFolder({pile()[0]}) + "/01-work.img";
  fs::create_directories(m.dir.path() + "/nothing");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of standard error
  } cases[] = {
      {{}, exitcode::kUsage, "dirkeep scan: CATALOG is required"},
      {{"B:ABC"}, exitcode::kUsage, "IMAGE is required"},
      {{"B:A/C", good}, exitcode::kUsage, "expected X:EXT"},
      {{"B:A.C", good}, exitcode::kUsage, "the extension must be 1 to 3 characters"},
      {{"B:ABCD", good}, exitcode::kUsage, "the extension must be 1 to 3 characters"},
      {{"G:ABC", good}, exitcode::kUsage, "expected X:EXT"},
      {{m.dir.path() + "/catalog.dat", good}, exitcode::kUsage, "expected X:EXT"},
      {{"B:ABC", good, "--bogus"}, exitcode::kUsage, "--bogus"},
      {{"B:ABC", m.dir.path() + "/missing.img"}, exitcode::kFailure, "missing.img: no such file"},
      {{"B:ABC", m.dir.path() + "/nothing"},
       exitcode::kFailure,
       "nothing: no diskette images in this folder"},
      {{m.dir.path() + "/no/such/DKEEPFIL.ABC", good}, exitcode::kFailure, "no such folder"},
      {{"B:ABC", good}, exitcode::kOk, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += " " + a;
    SCOPED_TRACE("dirkeep scan" + shown);
    const CliRun r = m.cli.run("scan", c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.err.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.status == exitcode::kUsage) {
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_FALSE(fs::exists(m.dir.path() + "/no")) << "a catalog path made its folders";
  const CliRun help = m.cli.run("scan", {"--help"});
  EXPECT_EQ(help.status, exitcode::kOk);
  EXPECT_NE(help.out.find("--label-from-name"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

// A folder of images that cannot be listed is named with the system's
// reason, never taken for a folder without images; the others are still read.
TEST(Scan, AFolderThatCannotBeReadIsNamedWithTheReason) {
  ScanMachine m;
  const std::string good = m.pileFolder({pile()[0]}) + "/01-work.img";
  fs::create_directories(m.dir.path() + "/locked");
  m.cli.fileFaults = [](const HostCall& call) {
    return call.op == HostOp::List && call.path.ends_with("/locked") ? HostFault::fail(EACCES)
                                                                     : HostFault::none();
  };
  const CliRun r = m.cli.run("scan", {"B:ABC", m.dir.path() + "/locked", good});
  EXPECT_EQ(r.status, exitcode::kFailure);
  EXPECT_EQ(r.err, "dirkeep scan: " + m.dir.path() + "/locked: cannot be read (Permission denied)\n");
  EXPECT_NE(r.out.find("Catalogued 1 diskette"), std::string::npos) << r.out;
  // The catalog's own folder: the drive is not ready (never a catalog to create).
  m.cli.fileFaults = [](const HostCall& call) {
    return call.op == HostOp::List && call.path.ends_with("/B") ? HostFault::fail(EACCES) : HostFault::none();
  };
  const std::string catalogued = slurp(m.dir.path() + "/B/DKEEPFIL.ABC");
  const CliRun b = m.cli.run("scan", {"B:ABC", good, "--again"});
  EXPECT_EQ(b.status, exitcode::kFailure);
  EXPECT_EQ(b.err, "dirkeep scan: B:DKEEPFIL.ABC: drive not ready\n");
  EXPECT_EQ(slurp(m.dir.path() + "/B/DKEEPFIL.ABC"), catalogued);
}

TEST(Scan, ACatalogItCannotExtendIsLeftAlone) {
  ScanMachine m;
  const std::string good = m.pileFolder({pile()[0]}) + "/01-work.img";
  {  // counts that do not describe the records
    CatalogRecord header = headerRecord({1, 5, 4});
    spit(m.catalogPath(), std::string(header.bytes.data(), 87));
    const CliRun r = m.cli.run("scan", {m.catalogPath(), good});
    EXPECT_EQ(r.status, exitcode::kFailure);
    EXPECT_NE(r.err.find("do not agree"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(m.catalogPath()), std::string(header.bytes.data(), 87));
  }
  {  // another program holds it
    fs::remove(m.catalogPath());
    DosFiles files(DriveMap::defaults(m.dir.path()));
    std::unique_ptr<Catalog> held;
    ASSERT_TRUE(
        Catalog::open(files, 'B', "ABC", CatalogUse::CreateIfMissing, CatalogAccess::Read, held).isOk());
    const CliRun r = m.cli.run("scan", {"B:ABC", good});
    EXPECT_EQ(r.status, exitcode::kFailure);
    EXPECT_NE(r.err.find("B:DKEEPFIL.ABC: in use by"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(m.dir.path() + "/B/DKEEPFIL.ABC"), "");
  }
}

// The limit of a catalog, as the read-directories command keeps it: a total of
// 9,886 takes no diskette, and none may carry it past 9,998.
// A catalog of one diskette holding `filenames` files.
std::string catalogOf(int filenames) {
  std::string bytes;
  const CatalogRecord h =
      headerRecord({1, static_cast<int16_t>(filenames), static_cast<int16_t>(filenames + 1)});
  const CatalogRecord f = fileRecord("OLD", "DAT", 1, 0, 0, "OLD");
  const CatalogRecord v = volumeLabelRecord(1, 1, "OLD");
  const CatalogRecord e = endRecord();
  bytes.append(h.bytes.data(), 87);
  for (int i = 0; i < filenames; ++i) bytes.append(f.bytes.data(), 87);
  bytes.append(v.bytes.data(), 87);
  return bytes.append(e.bytes.data(), 87);
}

TEST(Scan, TheEntryLimitStopsTheScan) {
  ImageBuilder big(DiskFormat::k1440K);
  for (int i = 0; i < 112; ++i) big.file("F" + std::to_string(10000 + i) + ".DAT", 1, 0, 0);
  const Diskette one{"a.img", fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("ONE").file("A", 1, 0, 0)),
                     Diskette::Labelled};
  const Diskette full{"b.img", fat::mustBuild(big.label("BIG")), Diskette::Labelled};
  struct Case {
    int filenames;
    std::vector<Diskette> disks;
    int catalogued;
  } cases[] = {{9884, {full}, 1}, {9885, {one}, 0}, {9883, {one, one}, 1}, {9700, {one, full, one}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("total " + std::to_string(c.filenames + 1));
    ScanMachine m;
    spit(m.catalogPath(), catalogOf(c.filenames));
    std::vector<std::string> args{m.catalogPath(), "--again"};  // the same diskette more than once
    std::vector<Diskette> named = c.disks;
    for (size_t i = 0; i < named.size(); ++i) named[i].name = "d" + std::to_string(i) + ".img";
    const std::string folder = m.pileFolder(named);
    for (const Diskette& d : named) args.push_back(folder + "/" + d.name);
    const CliRun r = m.cli.run("scan", args);
    const bool all = c.catalogued == static_cast<int>(c.disks.size());
    EXPECT_EQ(r.status, all ? exitcode::kOk : exitcode::kFailure) << r.err;
    EXPECT_EQ(r.err.find("scan stopped") != std::string::npos, !all) << r.err;
    EXPECT_EQ(countsOf(slurp(m.catalogPath())).labelCount, 1 + c.catalogued);
  }
}

// Once no diskette fits any more, the images left are not opened: the scan
// stops at once and says how many it did not read (here they could not have
// been read at all: none of them is reported).
TEST(Scan, AFullCatalogStopsBeforeTheImagesLeft) {
  struct Case {
    int filenames;  // the catalog holds these and one label record
    int catalogued;
    const char* said;
  } cases[] = {{9879, 3, "is full (9886 entries) - scan stopped, 3 images not read"},
               {9885, 0, "is full (9886 entries) - scan stopped, 6 images not read"},
               {9877, 4, "is full (9886 entries) - scan stopped, 2 images not read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("total " + std::to_string(c.filenames + 1));
    ScanMachine m;
    spit(m.catalogPath(), catalogOf(c.filenames));
    std::vector<Diskette> disks = alike(6);
    for (size_t i = static_cast<size_t>(c.catalogued); i < disks.size(); ++i)
      disks[i].bytes.assign(368640, 0xF6);  // reported as no diskette, were it read
    const CliRun r = m.cli.run("scan", {m.catalogPath(), m.pileFolder(disks)});
    EXPECT_EQ(r.status, exitcode::kFailure);
    EXPECT_EQ(r.err, "dirkeep scan: " + m.catalogPath() + " " + c.said + "\n");
    EXPECT_EQ(countsOf(slurp(m.catalogPath())).labelCount, 1 + c.catalogued);
    EXPECT_NE(r.out.find("Catalogued " + std::to_string(c.catalogued) + " diskette"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("; " + std::to_string(6 - c.catalogued) + " not catalogued."), std::string::npos)
        << r.out;
  }
}

// The same inside an archive found where an image was named: its images
// not reached count as not read, and so do the images named after it.
TEST(Scan, AFullCatalogStopsInsideAnArchive) {
  ScanMachine m;
  spit(m.catalogPath(), catalogOf(9882));  // 9,883: room for two one-file diskettes
  const std::vector<Diskette> disks = alike(4);
  const std::vector<uint8_t> zip =
      fat::packArchive(fat::ArchiveKind::Zip,
                       {{"A.IMG", disks[0].bytes}, {"B.IMG", disks[1].bytes}, {"C.IMG", disks[2].bytes}});
  const std::string folder = m.pileFolder({{"1-packed.img", zip, Diskette::Labelled}, disks[3]});
  // A folder's file named like an image is looked into when it is read.
  const CliRun r = m.cli.run("scan", {m.catalogPath(), folder});
  EXPECT_EQ(r.status, exitcode::kFailure);
  EXPECT_EQ(r.err, "dirkeep scan: " + m.catalogPath() +
                       " is full (9887 entries) - scan stopped, 2 images not read\n");
  EXPECT_NE(r.out.find("1-packed.img:B.IMG: L, 1 file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Catalogued 2 diskettes (4 entries); 2 not catalogued."), std::string::npos) << r.out;
  EXPECT_EQ(countsOf(slurp(m.catalogPath())).labelCount, 3);
}

// A diskette that does not fit, in a catalog that still takes a smaller one,
// stops the scan as before: it was read, and it is named.
TEST(Scan, ADisketteThatDoesNotFitIsNamed) {
  ScanMachine m;
  spit(m.catalogPath(), catalogOf(9880));  // 9,881: a diskette of 117 entries or fewer fits
  Diskette big = pile()[5];                // 151 entries
  const CliRun r = m.cli.run("scan", {m.catalogPath(), m.pileFolder({big})});
  EXPECT_EQ(r.status, exitcode::kFailure);
  EXPECT_NE(r.err.find("06-full.img: another diskette could carry"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("is full"), std::string::npos) << r.err;
}

// Ctrl+C: what was read is committed, nothing more is read.
TEST(Scan, AnEndRequestCommitsWhatWasReadAndStops) {
  ScanMachine m;
  const std::vector<Diskette> disks = alike(5);
  int asked = 0;
  m.cli.endRequest = [&asked] { return ++asked > 2 ? 2 : 0; };
  const CliRun r = m.cli.run("scan", {m.catalogPath(), m.pileFolder(disks)});
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(countsOf(slurp(m.catalogPath())), (HeaderCounts{2, 2, 4}));
  EXPECT_NE(r.out.find("Catalogued 2 diskettes (4 entries)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 not catalogued"), std::string::npos) << r.out;
}

TEST(Scan, AReaderThatClosedThePipeEndsItQuietly) {
  ScanMachine m;
  m.cli.readerGone = true;
  const CliRun r = m.cli.run("scan", {m.catalogPath(), m.pileFolder({pile()[0]})});
  EXPECT_EQ(r.status, exitcode::kReaderGone);
  EXPECT_EQ(r.err, "");
}

// dirkeep scan ARGS with standard output and standard error both one file,
// as `>log 2>&1` makes them: what the file holds.
std::string scanIntoOneFile(const ScanMachine& m, const std::vector<std::string>& args) {
  const std::string log = m.dir.path() + "/log";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  {
    DescriptorOutput out(fd), err(fd);
    CliContext ctx{m.cli.drives, out, err};
    runSubcommand(*findSubcommand("scan"), ctx, args);
  }
  ::close(fd);
  return slurp(log);
}

// Each image's line, on standard output or standard error, comes in the
// order of the images, though a diskette's line waits until it is written
// and the streams are buffered: appending, and with --update.
TEST(Scan, LinesKeepTheOrderOfTheImagesInOneFile) {
  const std::vector<Diskette> disks = pile();
  ScanMachine m;
  const std::string f = m.pileFolder(disks) + "/";
  fat::writeFile(f + "08-copy.img", disks[0].bytes);
  const std::string work = f + "01-work.img: WORK, 4 files, 95312 bytes";
  const std::string junk = "dirkeep scan: " + f + "04-junk.img: not a FAT12/FAT16 diskette image\n";
  const std::string empty = "dirkeep scan: " + f + "03-empty.img: no files on this diskette - bypassed\n";
  EXPECT_EQ(scanIntoOneFile(m, {m.catalogPath(), f + "01-work.img", f + "04-junk.img", f + "02-plain.img",
                                f + "03-empty.img", f + "08-copy.img", f + "07-lower.img"}),
            work + "\n" + junk + f + "02-plain.img: (no label), 2 files, 30 bytes\n" + empty + f +
                "08-copy.img: WORK, 4 files, 95312 bytes - already in " + m.catalogPath() +
                " (record 6), not catalogued again\n" + f + "07-lower.img: low\u00e9r, 1 file, 3 bytes\n" +
                "Catalogued 3 diskettes (10 entries); 1 already in the catalog; 1 failed; 1 bypassed (no "
                "files).\n" +
                m.catalogPath() + " holds 3 diskettes, 7 files, 10 entries.\n");

  // WORK changed: one file more.
  fat::writeFile(f + "09-work.img", fat::mustBuild(ImageBuilder(DiskFormat::k360K)
                                                       .label("WORK")
                                                       .file("COMMAND.COM", 25307, 0, 0)
                                                       .file("NEW.TXT", 1, 0, 0)));
  EXPECT_EQ(
      scanIntoOneFile(m, {m.catalogPath(), "--update", f + "09-work.img", f + "04-junk.img",
                          f + "07-lower.img", f + "05-star.img", f + "03-empty.img"}),
      f + "09-work.img: WORK, 2 files, 25308 bytes - updated at record 4: 1 added, 3 removed, 1 kept\n" +
          junk + f + "07-lower.img: low\u00e9r, 1 file, 3 bytes - already in " + m.catalogPath() +
          " (record 9), not catalogued again\n" + f + "05-star.img: (no label), 1 file, 1 byte\n" + empty +
          "Updated 1 diskette (1 file added, 3 removed, 1 kept).\n"
          "Catalogued 1 diskette (2 entries); 1 already in the catalog; 1 failed; 1 bypassed (no "
          "files).\n" +
          m.catalogPath() + " holds 4 diskettes, 6 files, 10 entries.\n");
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// The sync after the header that counts a diskette fails: the diskette is in
// the catalog, and scan says it catalogued it, with a warning; it is never
// reported as not catalogued (a second scan would add it twice).
TEST(ScanFaults, AFailedLastSyncIsAWarningOverADisketteThatIsCatalogued) {
  ScanMachine m;
  const std::string good = m.pileFolder({pile()[0]}) + "/01-work.img";
  FaultyHostFiles host;
  m.cli.host = &host;
  // A new catalog: its header and end record are synced, then the records, the first
  // entry, then the header.
  // (Only the catalog's own syncs count, not those of the deep index beside it.)
  int syncs = 0;
  host.setRule([&](const HostCall& c) {
    const bool catalog = c.op == HostOp::Sync && c.path.ends_with("/DKEEPFIL.ABC");
    return catalog && ++syncs == 4 ? HostFault::fail(EIO) : HostFault::none();
  });
  const CliRun r = m.cli.run("scan", {"B:ABC", good});
  EXPECT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_NE(r.out.find("Catalogued 1 diskette ("), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("not catalogued"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("warning: DKEEPFIL.ABC holds the new entries, but the last sync failed"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(countsOf(slurp(m.dir.path() + "/B/DKEEPFIL.ABC")), (HeaderCounts{1, 4, 5}));
}

// A catalog is absent or whole: a scan that catalogued nothing into a
// catalog it had to create leaves no empty file behind.
TEST(ScanFaults, AScanThatCataloguesNothingLeavesNoEmptyCatalog) {
  ScanMachine m;
  const std::string empty = m.pileFolder({pile()[2]}) + "/03-empty.img";
  for (const std::string& image : {m.dir.path() + "/nonexistent.img", empty}) {
    SCOPED_TRACE(image);
    const CliRun r = m.cli.run("scan", {"B:ZZ", image});
    EXPECT_FALSE(fs::exists(m.dir.path() + "/B/DKEEPFIL.ZZ")) << r.err;
  }
  // An empty catalog that was there before is left as it was.
  fs::create_directories(m.dir.path() + "/B");
  { std::ofstream emptyCatalog(m.dir.path() + "/B/DKEEPFIL.ZZ"); }
  m.cli.run("scan", {"B:ZZ", m.dir.path() + "/nonexistent.img"});
  EXPECT_TRUE(fs::exists(m.dir.path() + "/B/DKEEPFIL.ZZ"));
}

// A drive folder without write bits is read only, for root too: scan
// refuses the catalog and writes nothing.
TEST(ScanFaults, AReadOnlyDriveFolderIsRefused) {
  ScanMachine m;
  const std::string good = m.pileFolder({pile()[0]}) + "/01-work.img";
  ASSERT_EQ(m.cli.run("scan", {"B:ABC", good}).status, exitcode::kOk);
  const std::string before = slurp(m.dir.path() + "/B/DKEEPFIL.ABC");
  fs::permissions(m.dir.path() + "/B", fs::perms::owner_read | fs::perms::owner_exec);
  const CliRun r = m.cli.run("scan", {"B:ABC", good});
  fs::permissions(m.dir.path() + "/B", fs::perms::owner_all);
  EXPECT_EQ(r.status, exitcode::kFailure);
  EXPECT_NE(r.err.find("write protected"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(m.dir.path() + "/B/DKEEPFIL.ABC"), before);
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// The labels of the diskettes a catalog file holds, in record order; `problem` set on a broken invariant.
std::vector<std::string> labelsIn(const std::string& bytes, std::string& problem, bool leftovers = false) {
  const CatalogCheck c = checkCatalog(bytes, CatalogShape{.allowLeftovers = leftovers, .diskettes = true});
  problem = c.problem;
  std::vector<std::string> labels;
  for (const std::string& e : c.entries) {
    CatalogRecord r;
    e.copy(r.bytes.data(), kRecordLength);
    if (r.isVolumeLabelRecord()) labels.push_back(utf8FromCp437(trimRight(r.text(field::volumeLabel))));
  }
  return labels;
}

// scan swept: every open, read, write, sync and lock it makes fails in turn
// (alone, and with every later one of its kind). What it says is what it did:
// the diskettes standard output reports catalogued are exactly the new ones
// in the catalog, the catalog keeps its invariants, a run that reports no
// diskette leaves the file byte for byte as it was, and a fault that was
// reached never passes with exit status 0 and no word on standard error. A
// disk that refuses every later write too may keep the records of the append
// that failed behind the end record the header counts up to (as a kill
// does): the header is the truth, and only the byte for byte check is off.
TEST(ScanFaults, WhatScanReportsIsWhatTheCatalogHoldsWhateverFails) {
  const std::vector<Diskette> disks = {pile()[0], pile()[5], pile()[6]};
  struct Kind {
    HostOp op;
    HostFault fault;
  } kinds[] = {{HostOp::Open, HostFault::fail(EIO)},     {HostOp::Read, HostFault::fail(EIO)},
               {HostOp::Write, HostFault::fail(ENOSPC)}, {HostOp::Write, HostFault::shortened()},
               {HostOp::Sync, HostFault::fail(EIO)},     {HostOp::Lock, HostFault::fail(EWOULDBLOCK)}};
  for (bool fresh : {true, false}) {
    // The clean run: how many calls of each kind it makes.
    auto setUp = [&](ScanMachine& m, std::vector<std::string>& args) {
      const std::string folder = m.pileFolder(disks);
      args = {"B:ABC"};
      for (const Diskette& d : disks) args.push_back(folder + "/" + d.name);
      if (!fresh) {
        ASSERT_EQ(m.cli.run("scan", {"B:ABC", folder + "/" + disks[0].name}).status, exitcode::kOk);
      }
    };
    std::map<HostOp, int> calls;
    std::map<HostOp, std::vector<std::string>> pathsOf;  // of each call of the clean run
    {
      ScanMachine m;
      std::vector<std::string> args;
      setUp(m, args);
      FaultyHostFiles host;
      m.cli.host = &host;
      host.before = [&](const HostCall& c) { pathsOf[c.op].push_back(c.path); };
      ASSERT_EQ(m.cli.run("scan", args).status, exitcode::kOk);
      for (const Kind& k : kinds) calls[k.op] = host.count(k.op);
    }
    for (const Kind& k : kinds) {
      for (int n = 1; n <= calls[k.op]; ++n) {
        for (bool persists : {false, true}) {
          const std::string what = std::string(fresh ? "new catalog, " : "catalog of one diskette, ") +
                                   hostOpName(k.op) + " errno " + std::to_string(k.fault.error) +
                                   (k.fault.shortWrite ? " cut short" : "") + " at " + std::to_string(n) +
                                   (persists ? " and after" : "");
          SCOPED_TRACE(what);
          ScanMachine m;
          std::vector<std::string> args;
          setUp(m, args);
          const std::string path = m.dir.path() + "/B/DKEEPFIL.ABC";
          const bool existed = fs::exists(path);
          const std::string before = existed ? slurp(path) : "";
          FaultyHostFiles host;
          m.cli.host = &host;
          host.failNth(k.op, n, k.fault, persists);
          const CliRun r = m.cli.run("scan", args);
          const bool fired = host.count(k.op) >= n;
          // The diskettes it reports catalogued, by their labels, in order
          // (not those it found already there).
          std::vector<std::string> reported;
          std::istringstream lines(r.out);
          for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(".img: ");
            if (at == std::string::npos || line.find(" - already in ") != std::string::npos) continue;
            reported.push_back(line.substr(at + 6, line.find(',', at) - at - 6));
          }
          std::string problem;
          const std::vector<std::string> oldLabels = labelsIn(before, problem);
          const bool exists = fs::exists(path);
          const std::vector<std::string> now =
              exists ? labelsIn(slurp(path), problem, persists) : std::vector<std::string>{};
          EXPECT_EQ(problem, "");
          std::vector<std::string> expected = oldLabels;
          expected.insert(expected.end(), reported.begin(), reported.end());
          EXPECT_EQ(now, expected) << r.out << r.err;
          // A lock refused: another program holds the file this one just made, and keeps it.
          if (reported.empty() && !persists && k.op != HostOp::Lock) {
            EXPECT_EQ(exists, existed) << r.err;
            if (exists) {
              EXPECT_EQ(slurp(path), before);
            }
          }
          // A fault on the deep index that SQLite gets over (it opens its
          // journal again) leaves nothing to tell; the catalog is checked above.
          const bool onIndex =
              n <= static_cast<int>(pathsOf[k.op].size()) &&
              pathsOf[k.op][static_cast<size_t>(n - 1)].find(".index.sqlite") != std::string::npos;
          if (fired && !onIndex) {
            EXPECT_TRUE(r.status != exitcode::kOk || !r.err.empty())
                << "a fault passed in silence, on " << pathsOf[k.op][static_cast<size_t>(n - 1)];
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// An image that cannot be read says why in the system's words, not "not a
// FAT12/FAT16 diskette image".
TEST(ScanFaults, AnImageThatCannotBeReadSaysWhy) {
  ScanMachine m;
  const std::string good = m.pileFolder({pile()[0]}) + "/01-work.img";
  FaultyHostFiles host;
  m.cli.host = &host;
  struct Case {
    HostOp op;
    int err;
    std::string said;
  } cases[] = {{HostOp::Open, EACCES, "01-work.img: cannot be read (Permission denied)"},
               {HostOp::Read, EIO, "01-work.img: cannot be read (Input/output error)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(hostOpName(c.op));
    host.failNth(c.op, 1, HostFault::fail(c.err), true, ".img");
    const CliRun r = m.cli.run("scan", {"B:ABC", good});
    host.clear();
    EXPECT_EQ(r.status, exitcode::kFailure);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace dk
