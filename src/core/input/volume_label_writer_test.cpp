#include "input/volume_label_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "diskette/fat_layout.h"
#include "diskette/image_disk.h"
#include "diskette/root_directory.h"
#include "faulty_host_files.h"
#include "fixture_support.h"
#include "frame/control.h"
#include "frame/error_codes.h"
#include "image_disk_builder.h"
#include "input/directory_scan.h"
#include "menu/startup.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::ImageBuilder;

constexpr size_t kRoot360 = size_t{5} * 512;

// A machine with `image` in drive A, scanned once as the command does.
struct LabelFixture {
  explicit LabelFixture(const ImageBuilder& b) {
    image = fat::mustBuild(b);
    fat::writeFile(m.imageA(), image);
    m.fake.time = LocalTime{1986, 2, 14, 10, 30, 42, 0};
    scan();
  }
  DirectoryScan scan() { return scanDirectory(m.p, std::string("A:*.*") + '\0'); }
  std::vector<uint8_t> now() const { return fat::readFile(m.imageA()); }
  std::vector<fat::DirEntry> labels() const {
    const auto bytes = now();
    std::vector<fat::DirEntry> out;
    for (const auto& e : fat::rootEntries({bytes.data() + kRoot360, 112 * fat::dirent::kBytes}))
      if (e.kind == fat::SlotKind::Label) out.push_back(e);
    return out;
  }
  std::string bootLabel() const {
    const auto bytes = now();
    return std::string(bytes.begin() + 0x2B, bytes.begin() + 0x36);
  }
  fat::DisketteMachine m;
  std::vector<uint8_t> image;
};

std::string nameOf(const fat::DirEntry& e) { return std::string(e.name.begin(), e.name.end()); }

TEST(VolumeLabelWriter, RenamesTheLabelSoThatExactlyOneRemains) {
  LabelFixture f(ImageBuilder(DiskFormat::k360K).file("A.TXT", 1, 0, 0).label("OLD"));
  ASSERT_TRUE(writeVolumeLabel(f.m.p, 'A', "NEW        "));
  const auto labels = f.labels();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(nameOf(labels[0]), "NEW        ");
  EXPECT_EQ(labels[0].slot, 1);
  EXPECT_EQ(labels[0].date, fat::dosDate(1986, 2, 14));
  EXPECT_EQ(labels[0].time, fat::dosTime(10, 30, 42));
  EXPECT_EQ(f.bootLabel(), "NEW        ");
  EXPECT_EQ(f.scan().diskLabel, "NEW         ");
}

TEST(VolumeLabelWriter, CreatesALabelInTheFirstFreeSlot) {
  struct Case {
    const char* what;
    ImageBuilder builder;
    int slot;
  };
  const Case cases[] = {
      {"empty root", ImageBuilder(DiskFormat::k360K), 0},
      {"after files", ImageBuilder(DiskFormat::k360K).file("A.TXT", 1, 0, 0).file("B.TXT", 1, 0, 0), 2},
      {"deleted slot reused",
       ImageBuilder(DiskFormat::k360K).file("A.TXT", 1, 0, 0).deleted("OLD.TXT").file("B.TXT", 1, 0, 0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelFixture f(c.builder);
    ASSERT_TRUE(writeVolumeLabel(f.m.p, 'A', "BACKUP1"));
    const auto labels = f.labels();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(nameOf(labels[0]), "BACKUP1    ");
    EXPECT_EQ(labels[0].slot, c.slot);
    EXPECT_EQ(labels[0].attributes, fat::attr::kVolume);
    EXPECT_EQ(f.bootLabel(), "BACKUP1    ");
    const DirectoryScan s = f.scan();
    EXPECT_EQ(s.diskLabel, "BACKUP1     ");
    EXPECT_EQ(s.listing.entries.size(), c.slot == 0 ? 0u : 2u);
  }
}

TEST(VolumeLabelWriter, TheEndMarkerMovesOnWhenItsSlotIsTaken) {
  std::array<uint8_t, 32> junk{};
  junk.fill('J');
  ImageBuilder b(DiskFormat::k360K);
  b.file("A.TXT", 1, 0, 0);
  LabelFixture f(b);
  // Bytes behind the end marker that were never an entry.
  auto bytes = f.now();
  std::memset(&bytes[kRoot360 + 64], 'J', 32);
  fat::writeFile(f.m.imageA(), bytes);
  ASSERT_TRUE(writeVolumeLabel(f.m.p, 'A', "FRESH"));
  const DirectoryScan s = f.scan();
  EXPECT_EQ(s.listing.entries.size(), 1u);
  EXPECT_EQ(s.diskLabel, "FRESH       ");
}

TEST(VolumeLabelWriter, RefusalsLeaveTheImageUnchanged) {
  ImageBuilder full(DiskFormat::k360K);
  for (int i = 0; i < 112; ++i) full.file("F" + std::to_string(i), 0, 0, 0);
  struct Case {
    const char* what;
    ImageBuilder builder;
    std::string label;
  };
  const Case cases[] = {
      {"full root directory", full, "NEWLABEL"},
      {"all blank", ImageBuilder(DiskFormat::k360K).label("OLD"), "           "},
      {"empty", ImageBuilder(DiskFormat::k360K).label("OLD"), ""},
      {"leading blank", ImageBuilder(DiskFormat::k360K).label("OLD"), " X"},
      {"dot", ImageBuilder(DiskFormat::k360K).label("OLD"), "A.B"},
      {"star", ImageBuilder(DiskFormat::k360K), "A*"},
      {"question mark", ImageBuilder(DiskFormat::k360K), "WHY?"},
      {"control byte", ImageBuilder(DiskFormat::k360K),
       "A\x07"
       "B"},
      {"slash", ImageBuilder(DiskFormat::k360K), "A/B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelFixture f(c.builder);
    EXPECT_FALSE(writeVolumeLabel(f.m.p, 'A', c.label));
    EXPECT_EQ(f.now(), f.image);
  }
}

// A write-protected diskette is a disk error for the common error handler,
// not a refused label; a label DOS would refuse anyway is still refused first.
TEST(VolumeLabelWriter, AWriteProtectedDisketteRaisesError70AndStaysUnchanged) {
  LabelFixture f(ImageBuilder(DiskFormat::k360K).label("OLD"));
  ASSERT_EQ(::chmod(f.m.imageA().c_str(), 0444), 0);
  try {
    writeVolumeLabel(f.m.p, 'A', "NEW");
    ADD_FAILURE() << "no error raised";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, errcode::kWriteProtected);
    EXPECT_EQ(e.place, place::kLabelWrite);
  }
  EXPECT_EQ(f.now(), f.image);
  EXPECT_FALSE(writeVolumeLabel(f.m.p, 'A', "A*B"));
  EXPECT_EQ(f.now(), f.image);
}

// The write-protect tab of a drive (--write-protect A): an image the user
// could write (and root could write whatever its mode) gets error 70 and
// stays as it was, as a diskette with its tab does.
TEST(VolumeLabelWriter, TheDrivesWriteProtectTabGivesError70AndLeavesTheImageAlone) {
  LabelFixture f(ImageBuilder(DiskFormat::k360K).file("A.TXT", 1, 0, 0).label("OLD"));
  DriveMap tabbed = fat::DisketteMachine::mapFor(f.m.dir.path(), "");
  tabbed.writeProtected[0] = true;
  DisketteDrives drives(tabbed);
  ASSERT_TRUE(drives.takeNext('A').status.isOk());
  f.m.p.platform.diskettes = &drives;
  for (const char* label : {"NEW", "OLD"}) {
    SCOPED_TRACE(label);
    try {
      writeVolumeLabel(f.m.p, 'A', label);
      ADD_FAILURE() << "no error raised";
    } catch (const ProgramError& e) {
      EXPECT_EQ(e.code, errcode::kWriteProtected);
      EXPECT_EQ(e.place, place::kLabelWrite);
    }
    EXPECT_EQ(f.now(), f.image);
  }
  EXPECT_EQ(drives.write('A', {{0, {1, 2, 3}}}).fileError(), FileError::WriteProtected);
  EXPECT_EQ(f.now(), f.image);
  f.m.p.platform.diskettes = &f.m.drives;  // without the tab the same image takes the label
  EXPECT_TRUE(writeVolumeLabel(f.m.p, 'A', "NEW"));
  EXPECT_NE(f.now(), f.image);
}

// Another program writing the same image holds its lock: the drive is not
// ready for this one, and nothing is written.
TEST(VolumeLabelWriter, AnImageLockedByAnotherProgramIsNotReady) {
  LabelFixture f(ImageBuilder(DiskFormat::k360K).label("OLD"));
  const int other = ::open(f.m.imageA().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  try {
    writeVolumeLabel(f.m.p, 'A', "NEW");
    ADD_FAILURE() << "no error raised";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, errcode::kDiskNotReady);
    EXPECT_EQ(e.place, place::kLabelWrite);
  }
  EXPECT_EQ(f.now(), f.image);
  ::close(other);
  EXPECT_TRUE(writeVolumeLabel(f.m.p, 'A', "NEW"));
}

TEST(VolumeLabelWriter, TheLongNameInFrontOfTheLabelGoesWithIt) {
  LabelFixture f(
      ImageBuilder(DiskFormat::k360K).file("A.TXT", 1, 0, 0).longName("Old long label").label("OLDLONG"));
  ASSERT_TRUE(writeVolumeLabel(f.m.p, 'A', "NEW"));
  const auto bytes = f.now();
  const auto entries = fat::rootEntries({bytes.data() + kRoot360, 112 * fat::dirent::kBytes});
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].kind, fat::SlotKind::Deleted);
  EXPECT_EQ(entries[2].kind, fat::SlotKind::Deleted);
  EXPECT_EQ(entries[3].kind, fat::SlotKind::Label);
  EXPECT_EQ(nameOf(entries[3]), "NEW        ");
}

TEST(VolumeLabelWriter, ASecondLabelEntryIsDeleted) {
  LabelFixture f(ImageBuilder(DiskFormat::k360K).label("FIRST").file("A.TXT", 1, 0, 0).label("SECOND"));
  ASSERT_TRUE(writeVolumeLabel(f.m.p, 'A', "ONLY"));
  const auto labels = f.labels();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(nameOf(labels[0]), "ONLY       ");
  EXPECT_EQ(labels[0].slot, 0);
}

TEST(VolumeLabelWriter, TheBootSectorLabelIsKeptOnlyWhereTheBootSectorHasOne) {
  {
    LabelFixture f(ImageBuilder(DiskFormat::k360K).withoutExtendedBootRecord().label("OLD"));
    ASSERT_TRUE(writeVolumeLabel(f.m.p, 'A', "NEW"));
    const auto bytes = f.now();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 512, f.image.begin())) << "boot code changed";
    EXPECT_NE(bytes[0x26], 0x29);
  }
  {
    LabelFixture f(ImageBuilder(DiskFormat::k160K).withoutParameterBlock().file("A.BAS", 10, 0, 0));
    ASSERT_TRUE(writeVolumeLabel(f.m.p, 'A', "DOSONE"));
    const auto bytes = f.now();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 512, f.image.begin()));
    EXPECT_EQ(f.scan().diskLabel, "DOSONE      ");
  }
}

TEST(VolumeLabelWriter, AFailedRootWriteLeavesTheBootSectorAlone) {
  fat::DisketteMachine m("", [](const HostCall& call) {
    return call.op == HostOp::Write && call.offset >= kRoot360 ? HostFault::fail(EIO) : HostFault::none();
  });
  const auto image = fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("OLD"));
  fat::writeFile(m.imageA(), image);
  const DirectoryScan s = scanDirectory(m.p, std::string("A:*.*") + '\0');
  try {
    writeVolumeLabel(m.p, 'A', "NEW");
    FAIL() << "no error raised";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, errcode::kDeviceIo);
    EXPECT_EQ(e.place, place::kLabelWrite);
  }
  EXPECT_EQ(fat::readFile(m.imageA()), image);
}

TEST(VolumeLabelWriter, WritesOnlyTheDisketteLastScannedInTheDrive) {
  fat::DisketteMachine m("stack");
  const std::string stack = m.dir.path() + "/stack";
  std::filesystem::create_directory(stack);
  const auto one = fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("ONE").file("A.B", 1, 0, 0));
  const auto two = fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("TWO").file("A.B", 1, 0, 0));
  fat::writeFile(stack + "/1.img", one);
  fat::writeFile(stack + "/2.img", two);
  // Nothing scanned yet: no diskette in the drive.
  try {
    writeVolumeLabel(m.p, 'A', "NEW");
    ADD_FAILURE() << "no error raised";
  } catch (const ProgramError& e) {
    EXPECT_EQ(e.code, errcode::kDiskNotReady);
  }
  EXPECT_FALSE(writeVolumeLabel(m.p, 'G', "NEW"));  // no such drive
  for (int i = 0; i < 2; ++i) {
    const DirectoryScan s = scanDirectory(m.p, std::string("A:*.*") + '\0');
  }
  ASSERT_TRUE(writeVolumeLabel(m.p, 'A', "NEW"));
  EXPECT_EQ(fat::readFile(stack + "/1.img"), one);
  const auto after = fat::readFile(stack + "/2.img");
  EXPECT_EQ(std::string(after.begin() + kRoot360, after.begin() + kRoot360 + 11), "NEW        ");
}

// A label written to an ImageDisk twin leaves it reading exactly as its raw
// twin with the same label written: in place where the sectors are stored
// plain, by storing a compressed sector expanded where not.
TEST(VolumeLabelWriter, AnImageDiskTwinTakesTheLabelAsItsRawTwinDoes) {
  struct Case {
    const char* what;
    ImageBuilder diskette;
    bool compress;
    bool grows;
  };
  const Case cases[] = {
      {"label renamed, sectors stored plain",
       ImageBuilder(DiskFormat::k360K).label("OLD").file("A.B", 1, 0, 0), false, false},
      {"label created in a compressed empty root", ImageBuilder(DiskFormat::k360K), true, true},
      {"label renamed, compressed twin", ImageBuilder(DiskFormat::k720K).file("A.B", 1, 0, 0).label("OLD"),
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LabelFixture raw(c.diskette);
    ASSERT_TRUE(writeVolumeLabel(raw.m.p, 'A', "NEW"));
    fat::ImageDiskTwinOptions o;
    o.compress = c.compress;
    o.interleave = 2;
    const std::vector<uint8_t> twin = *fat::imageDiskTwin(raw.image, o);
    fat::DisketteMachine m("a.imd");
    m.fake.time = raw.m.fake.time;
    const std::string path = m.dir.path() + "/a.imd";
    fat::writeFile(path, twin);
    const DirectoryScan s = scanDirectory(m.p, std::string("A:*.*") + '\0');
    ASSERT_TRUE(writeVolumeLabel(m.p, 'A', "NEW"));
    const std::vector<uint8_t> after = fat::readFile(path);
    EXPECT_EQ(after.size() > twin.size(), c.grows);
    std::unique_ptr<fat::ImageDiskMedium> imd = fat::ImageDiskMedium::open(after);
    ASSERT_TRUE(imd);
    std::vector<uint8_t> view(imd->size());
    ASSERT_TRUE(imd->read(0, view).isOk());
    EXPECT_TRUE(view == raw.now()) << "the ImageDisk twin reads otherwise than its raw twin";
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// The whole program: R on a stack of two diskettes, the first catalogued, the
// second write-protected or locked when its new label is to be written.
struct ProtectedRun {
  enum class Protection { NoWritePermission, LockedByAnotherProgram };

  explicit ProtectedRun(Protection how) {
    const std::string stack = m.driveFolder('A');
    first = stack + "/01-work.img";
    second = stack + "/02-data.img";
    fat::writeFile(first,
                   fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("WORK").file("A.COM", 5, 0, 0)));
    fat::writeFile(second,
                   fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("DATA").file("B.TXT", 7, 0, 0)));
    m.fake.type(" \r\r\r");                  // banner, the three start-up questions
    m.fake.type("r").type("abc").type("a");  // read directories: catalog ABC, drive A
    m.fake.enter().enter().esc();            // the first diskette, label kept; no more
    m.run([&] { runProgram(m.p); });
    catalogBefore = fat::readFile(catalog());
    imageBefore = fat::readFile(second);
    if (how == Protection::NoWritePermission) {
      EXPECT_EQ(::chmod(second.c_str(), 0444), 0);
    } else {
      lock = ::open(second.c_str(), O_RDWR | O_CLOEXEC);
      EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    }
    m.fake.lines.clear();
    m.fake.type("r").type("abc").type("a");  // again: the second diskette
    m.fake.enter().type("yNEW\ry");          // change the label to NEW and write it
    m.fake.type(" ");                        // the key after the error
  }
  ~ProtectedRun() {
    if (lock >= 0) ::close(lock);
  }
  std::string catalog() const { return m.dir.path() + "/B/DKEEPFIL.ABC"; }

  TestMachine m;
  std::string first, second;
  std::vector<uint8_t> catalogBefore, imageBefore;
  int lock = -1;
};

TEST(VolumeLabelWriterCommand, AProtectedDisketteGoesToTheCommonErrorHandler) {
  struct Case {
    const char* what;
    ProtectedRun::Protection how;
    const char* error;
  } cases[] = {
      {"no write permission", ProtectedRun::Protection::NoWritePermission, "ERROR  70  AT LINE  2100"},
      {"locked by another program", ProtectedRun::Protection::LockedByAnotherProgram,
       "ERROR  71  AT LINE  2100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProtectedRun r(c.how);
    ASSERT_FALSE(r.catalogBefore.empty());
    EXPECT_EQ(r.m.run([&] { mainMenuLoop(r.m.p); }), RunEnd::ScriptExhausted);
    EXPECT_TRUE(r.m.transcriptHas(std::string(30, ' ') + c.error));
    EXPECT_FALSE(r.m.transcriptHas("VOL LABEL WRITE ERROR"));
    EXPECT_EQ(r.m.row(1), std::string(28, ' ') + "DIRKEEP FUNCTION MENU");  // back at the menu
    EXPECT_FALSE(r.m.p.catalog.handle);
    EXPECT_EQ(fat::readFile(r.second), r.imageBefore);
    EXPECT_EQ(fat::readFile(r.catalog()), r.catalogBefore);
  }
}

}  // namespace
}  // namespace dk
