// Images packed in archives, read through libarchive in memory, once from
// start to end: the images of each kind of archive in member order, folders
// included; each member unpacks as it was packed; a damaged member, a
// truncated archive, a bomb, links and devices named as images, and a file
// that is no archive are each told apart, with libarchive's reason.
#include "diskette/packed_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "archive_builder.h"
#include "diskette/read_only_image.h"
#include "diskette/sector_image.h"
#include "fixture_support.h"
#include "image_disk_builder.h"
#include "teledisk_builder.h"
#include "test_support.h"

namespace dk::fat {
namespace {

using Members = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Format and label are all that varies between the images built here; the file, its 12345 bytes
// and its date stay the same.
std::vector<uint8_t> disk(DiskFormat format, const std::string& label) {
  return mustBuild(ImageBuilder(format).label(label).file("GAME.EXE", 12345, dosDate(1991, 7, 1), 0));
}

// The raw images, and the members holding them in every image kind.
struct Collection {
  // Five different formats give five different sizes, so a member unpacked into the wrong place
  // can't compare equal to the image expected there.
  std::vector<uint8_t> a = disk(DiskFormat::k360K, "A"), b = disk(DiskFormat::k720K, "B"),
                       c = disk(DiskFormat::k1440K, "C"), d = disk(DiskFormat::k180K, "D"),
                       e = disk(DiskFormat::k1200K, "E");
  // B.IMG stands before A.ima, so a reader that sorted names instead of keeping the archive's
  // order would fail. README.TXT is there to be passed over.
  Members members() const {
    TeleDiskTwinOptions advanced;
    advanced.advanced = true;
    return {{"B.IMG", b},
            {"A.ima", a},
            {"README.TXT", std::vector<uint8_t>(100, 'r')},
            {"DISKS/C.TD0", *teleDiskTwin(c, advanced)},
            {"DISKS/OLD/D.CQM", copyQmTwin(d)},
            {"E.IMD", *imageDiskTwin(e)}};
  }
  // The images in member order, as raw bytes.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> expected() const {
    // README.TXT is left out, and the TD0, CQM and IMD members are listed as the raw sectors they
    // decode to. The order must follow members(), since the tests compare by index.
    return {{"B.IMG", b}, {"A.ima", a}, {"DISKS/C.TD0", c}, {"DISKS/OLD/D.CQM", d}, {"E.IMD", e}};
  }
};

// A failed read is recorded with EXPECT, since ASSERT can't be used in a function that returns a
// value; the caller's comparison still runs afterwards.
std::vector<uint8_t> readWhole(Medium& m) {
  std::vector<uint8_t> out(m.size());
  EXPECT_TRUE(m.read(0, out).isOk());
  return out;
}

// Requires: `archive` outlives the reader.
std::unique_ptr<PackedReader> openReader(const std::vector<uint8_t>& archive, Status& status) {
  return PackedReader::open(std::make_unique<MemoryMedium>(archive), status);
}

// Every member the reader hands out, and how the archive ended.
struct Walk {
  Status opened;
  std::vector<PackedMember> members;
  Status end;
};
Walk walk(const std::vector<uint8_t>& archive) {
  Walk w;
  std::unique_ptr<PackedReader> reader = openReader(archive, w.opened);
  // With no reader there is nothing to walk: members stays empty and end keeps its default, so a
  // caller has to look at opened as well.
  if (!reader) return w;
  PackedMember m;
  while (reader->next(m)) w.members.push_back(std::move(m));
  // Read only once next() has returned false, for that is when end() tells a finished archive from
  // one that broke off.
  w.end = reader->end();
  return w;
}

TEST(PackedImage, EveryArchiveKindGivesItsImagesInMemberOrder) {
  const Collection c;
  const struct {
    const char* what;
    ArchiveKind kind;
  } kinds[] = {{"zip", ArchiveKind::Zip},
               {"7z", ArchiveKind::SevenZip},
               {"tar", ArchiveKind::Tar},
               {"tar.gz", ArchiveKind::TarGz}};
  for (const auto& k : kinds) {
    const std::vector<uint8_t> archive = packArchive(k.kind, c.members());
    // openReadOnlyFile below takes the archive path only when looksPacked accepts the first bytes,
    // so a miss here would make the lookups by name fail too.
    ASSERT_TRUE(looksPacked(archive)) << k.what;
    const Walk w = walk(archive);
    ASSERT_TRUE(w.opened.isOk()) << k.what << ": " << w.opened.toString();
    EXPECT_TRUE(w.end.isOk()) << k.what << ": " << w.end.toString();
    const auto expected = c.expected();
    // An ASSERT, because the loop below indexes members by the positions of expected.
    ASSERT_EQ(w.members.size(), expected.size()) << k.what;
    for (size_t i = 0; i < expected.size(); ++i) {
      const auto& [name, raw] = expected[i];
      EXPECT_EQ(w.members[i].name, name) << k.what;
      ASSERT_TRUE(w.members[i].status.isOk()) << k.what << ":" << name;
      // The member's bytes are still a TD0, CQM or IMD file where it was packed as one;
      // openMemberBytes decodes them, so that what is compared with raw is sectors with sectors.
      ReadOnlyImage image = openMemberBytes(w.members[i].bytes);
      ASSERT_TRUE(image.status.isOk()) << k.what << ":" << name;
      EXPECT_TRUE(readWhole(*image.medium) == raw) << k.what << ":" << name;
      EXPECT_EQ(image.medium->canWrite(0, 512).fileError(), FileError::WriteProtected)
          << k.what << ":" << name;
    }
    // One member by its name, as a drive reads the diskette it holds again.
    MemoryMedium medium(archive);
    // This goes another way than the walk above: openReadOnlyFile recognises the archive from its
    // start and has unpackImage look for the name.
    ReadOnlyImage one = openReadOnlyFile(medium, "DISKS/OLD/D.CQM");
    ASSERT_TRUE(one.status.isOk()) << k.what;
    EXPECT_TRUE(readWhole(*one.medium) == c.d) << k.what;
    EXPECT_EQ(openReadOnlyFile(medium, "NOTHERE.IMG").status.fileError(), FileError::NotFound) << k.what;
    // The empty name stands for a file packed alone. In an archive of several members it matches
    // none, and must not fall back to the first image.
    EXPECT_EQ(openReadOnlyFile(medium, "").status.fileError(), FileError::NotFound) << k.what;
  }
}

TEST(PackedImage, ACompressedFileHoldsOneImageOfAnyKind) {
  const Collection c;
  for (ArchiveKind kind : {ArchiveKind::Gzip, ArchiveKind::Bzip2, ArchiveKind::Xz}) {
    for (const auto& [name, bytes] : c.members()) {
      // expected() has no README.TXT, so without this skip the find_if below would return end()
      // and raw would be dereferenced past the list.
      if (name == "README.TXT") continue;
      const Walk w = walk(packArchive(kind, {{name, bytes}}));
      ASSERT_TRUE(w.opened.isOk()) << name;
      ASSERT_EQ(w.members.size(), 1u) << name;
      // A file packed alone is handed out under the empty name, whatever name it was packed with.
      EXPECT_EQ(w.members[0].name, "");
      ReadOnlyImage image = openMemberBytes(w.members[0].bytes);
      ASSERT_TRUE(image.status.isOk()) << name;
      const auto expected = c.expected();
      // A plain string for the lambda to capture, since some compilers refuse to capture a
      // structured binding such as name.
      const std::string wanted = name;
      const auto raw =
          std::find_if(expected.begin(), expected.end(), [&](const auto& e) { return e.first == wanted; });
      EXPECT_TRUE(readWhole(*image.medium) == raw->second) << name;
    }
  }
}

TEST(PackedImage, ADamagedMemberIsToldFromItsNeighboursWithLibarchivesReason) {
  const Collection c;
  std::vector<uint8_t> broken = c.a;
  const std::string mark = "THIS MEMBER GETS DAMAGED";
  // The mark goes well inside the 368640 bytes of the image, and into the second member alone.
  std::copy(mark.begin(), mark.end(), broken.begin() + 100000);
  std::vector<uint8_t> zip =
      packArchive(ArchiveKind::Zip, {{"1.IMG", c.a}, {"2.IMG", broken}, {"3.IMG", c.b}}, true);
  // The mark can be found only if the zip stores its members uncompressed. Flipping bit 0x20 of
  // its first byte turns 'T' into 't', which changes 2.IMG and leaves both neighbours and the
  // zip's own structure as they were.
  const auto at = std::search(zip.begin(), zip.end(), mark.begin(), mark.end());
  ASSERT_NE(at, zip.end());
  *at ^= 0x20;  // its CRC no longer matches
  const Walk w = walk(zip);
  // The damaged member still takes its place in the walk, with a failed status, so the members
  // after it keep their positions.
  ASSERT_EQ(w.members.size(), 3u);
  EXPECT_TRUE(w.members[0].status.isOk());
  EXPECT_EQ(w.members[1].status.code(), Status::Code::Damaged);
  EXPECT_NE(w.members[1].status.message().find("CRC"), std::string::npos) << w.members[1].status.message();
  // No part of a damaged member is handed out, so a caller can't open half a diskette by mistake.
  EXPECT_TRUE(w.members[1].bytes.empty());
  EXPECT_TRUE(w.members[2].status.isOk());
  // Damage inside one member doesn't count as a failure of the archive: the walk reaches its end.
  EXPECT_TRUE(w.end.isOk());
}

// Cut short, every kind is damaged, never a diskette that is not FAT, and
// never an archive read to its end.
TEST(PackedImage, ATruncatedArchiveIsDamaged) {
  const Collection c;
  for (ArchiveKind kind : {ArchiveKind::Zip, ArchiveKind::SevenZip, ArchiveKind::Tar, ArchiveKind::TarGz,
                           ArchiveKind::Gzip, ArchiveKind::Bzip2, ArchiveKind::Xz}) {
    std::vector<uint8_t> archive = packArchive(kind, {{"ONE.IMG", c.a}, {"TWO.IMG", c.b}});
    // In the plain tar the images take 368640 + 737280 = 1105920 bytes, so a cut near 829440 falls
    // inside TWO.IMG, after ONE.IMG is complete.
    archive.resize(archive.size() * 3 / 4);
    const Walk w = walk(archive);
    // Where the cut shows depends on the format: at opening, in a member, or at the end of the
    // walk. All these statuses are gathered, and one of them has to be Damaged.
    std::vector<Status> said = {w.opened, w.end};
    for (const PackedMember& m : w.members) said.push_back(m.status);
    const auto damaged = std::find_if(said.begin(), said.end(),
                                      [](const Status& s) { return s.code() == Status::Code::Damaged; });
    ASSERT_NE(damaged, said.end()) << static_cast<int>(kind);
    EXPECT_FALSE(damaged->message().empty());
    // Two good members and a good end together would mean the cut went unnoticed, so at least one
    // of the three must be lacking.
    EXPECT_TRUE(w.members.size() < 2 || !w.members[1].status.isOk() || !w.end.isOk())
        << static_cast<int>(kind);
  }
}

TEST(PackedImage, ABombIsTooLargeAndNeverUnpackedWhole) {
  // A diskette's boot sector, then more zeros than any diskette holds.
  std::vector<uint8_t> zeros = disk(DiskFormat::k360K, "BOMB");
  // One byte past the limit: 16 * 1024 * 1024 + 1 = 16777217 bytes, the smallest size that has to
  // be refused.
  zeros.resize(kMaxUnpackedBytes + 1, 0);
  for (ArchiveKind kind : {ArchiveKind::Gzip, ArchiveKind::Bzip2, ArchiveKind::Xz, ArchiveKind::Zip,
                           ArchiveKind::TarGz, ArchiveKind::SevenZip}) {
    const std::vector<uint8_t> bomb =
        packArchive(kind, {{"BOMB.IMG", zeros}, {"NEXT.IMG", disk(DiskFormat::k360K, "N")}});
    // The zeros pack so tightly that the archive's own size gives no hint; the limit has to be
    // applied to the unpacked bytes.
    EXPECT_LT(bomb.size(), 100000u);
    const Walk w = walk(bomb);
    ASSERT_FALSE(w.members.empty()) << static_cast<int>(kind);
    EXPECT_EQ(w.members[0].status.code(), Status::Code::ImageTooLarge) << static_cast<int>(kind);
    EXPECT_EQ(w.members[0].status.message(), "unpacks to more than 16 MB - not read");
    EXPECT_TRUE(w.members[0].bytes.empty());
    // A file packed alone has no second member, so the neighbour is checked only where the walk
    // handed one out.
    if (w.members.size() > 1) {
      EXPECT_TRUE(w.members[1].status.isOk()) << "the member after it is read";
    }
  }
}

TEST(PackedImage, LinksAndDevicesNamedAsImagesAreSkippedAndSaidSo) {
  const Collection c;
  using Kind = SpecialMember::Kind;
  // Two of these must leave no trace in the result: FOLDER.IMG, since a folder is passed over
  // silently even when named as an image, and NOTES.LNK, whose name is not an image's.
  const std::vector<uint8_t> tar = packTar({{"REAL.IMG", c.a}}, {{"LINK.IMG", Kind::SymbolicLink},
                                                                 {"HARD.IMG", Kind::HardLink},
                                                                 {"PIPE.IMG", Kind::Fifo},
                                                                 {"TTY.IMG", Kind::CharacterDevice},
                                                                 {"FOLDER.IMG", Kind::Folder},
                                                                 {"NOTES.LNK", Kind::SymbolicLink}});
  const Walk w = walk(tar);
  EXPECT_TRUE(w.end.isOk()) << w.end.toString();
  std::vector<std::string> said;
  for (const PackedMember& m : w.members)
    said.push_back(m.name + ": " + (m.status.isOk() ? "read" : m.status.message()));
  // Comparing the whole list checks the order and the absence of further members along with the
  // messages.
  EXPECT_EQ(said, (std::vector<std::string>{"REAL.IMG: read",
                                            "LINK.IMG: a symbolic link, not a diskette image - skipped",
                                            "HARD.IMG: a hard link, not a diskette image - skipped",
                                            "PIPE.IMG: a FIFO, not a diskette image - skipped",
                                            "TTY.IMG: a character device, not a diskette image - skipped"}));
}

TEST(PackedImage, WhatIsNoArchiveOfImages) {
  const Collection c;
  std::vector<uint8_t> junkZip(2000, 0x55);  // a zip's signature, then nothing of one
  junkZip[0] = 'P', junkZip[1] = 'K', junkZip[2] = 3, junkZip[3] = 4;
  const Walk junk = walk(junkZip);
  EXPECT_TRUE(junk.members.empty());
  // Either place will do: the signature may be enough for the archive to open, with the damage
  // showing only at the next header.
  EXPECT_TRUE(junk.opened.code() == Status::Code::Damaged || junk.end.code() == Status::Code::Damaged);
  // The outer zip is sound, so INNER.IMG unpacks without error. It is openMemberBytes that refuses
  // it, on finding a packed file's signature in the bytes.
  const std::vector<uint8_t> nested =
      packArchive(ArchiveKind::Zip, {{"INNER.IMG", packArchive(ArchiveKind::Gzip, {{"A.IMG", c.a}})}});
  const Walk inner = walk(nested);
  ASSERT_EQ(inner.members.size(), 1u);
  EXPECT_EQ(openMemberBytes(inner.members[0].bytes).status.code(), Status::Code::NotFat)
      << "an archive in an archive";
  EXPECT_FALSE(looksPacked(c.a));
  EXPECT_EQ(walk(c.a).opened.code(), Status::Code::Damaged) << "a raw image is no archive";
  // An archive without images is no failure: it opens, hands out nothing and ends Ok.
  const Walk none = walk(packArchive(ArchiveKind::Zip, {{"README.TXT", {'r'}}}));
  EXPECT_TRUE(none.members.empty());
  EXPECT_TRUE(none.end.isOk());
}

// Each member of a solid .7z read by its name, as a drive reads the diskette
// it holds again: the members passed over before it are unpacked and
// dropped, never skipped inside the solid block (which left every second
// member unreadable).
TEST(PackedImage, EveryMemberOfASolidSevenZipReadsByItsName) {
  // A fixed seed gives the same noise, and so the same archives, on every run.
  std::mt19937 noise(1985);
  Members members;
  for (int i = 0; i < 12; ++i) {
    std::vector<uint8_t> image = disk(DiskFormat::k160K, "N" + std::to_string(i));
    // The first 8 * 512 = 4096 bytes stay as built; noise from there on hardly compresses, so each
    // member takes up real room in the packed block.
    for (size_t at = size_t{8} * 512; at < image.size(); ++at) image[at] = static_cast<uint8_t>(noise());
    members.emplace_back("N" + std::to_string(i) + ".IMG", std::move(image));
    // A member passed over for its name, between N2.IMG and N3.IMG, whose data still has to be
    // unpacked to reach the later ones. The copy is complete before emplace_back runs, so a
    // reallocation can't spoil its source.
    if (i == 2)
      members.emplace_back("NOISE.TXT",
                           std::vector<uint8_t>(members.back().second.begin(), members.back().second.end()));
  }
  std::vector<std::vector<uint8_t>> archives = {packArchive(ArchiveKind::SevenZip, members)};
  // 7z's own solid block, where the fault showed, where 7z is installed.
  TempDir dir;
  for (const auto& [name, bytes] : members) writeFile(dir.path() + "/" + name, bytes);
  // A result other than 0, as where 7z is not installed, just leaves this second archive out; the
  // one built above is tested regardless.
  if (std::system(("cd '" + dir.path() + "' && 7z a -t7z pile.7z . >/dev/null 2>&1").c_str()) == 0)
    archives.push_back(readFile(dir.path() + "/pile.7z"));
  for (const std::vector<uint8_t>& archive : archives) {
    // One medium serves all the lookups. Each opens the archive afresh from its start, so a later
    // member is reached only by passing over those before it.
    MemoryMedium medium(archive);
    for (const auto& [name, bytes] : members) {
      if (name == "NOISE.TXT") continue;
      ReadOnlyImage image = openReadOnlyFile(medium, name);
      ASSERT_TRUE(image.status.isOk()) << name << ": " << image.status.toString();
      EXPECT_TRUE(readWhole(*image.medium) == bytes) << name;
    }
  }
}

// A member past the walk is counted, not unpacked, when a scan stops early.
TEST(PackedImage, TheImagesLeftAreCountedWithoutBeingHandedOut) {
  const Collection c;
  Status opened;
  const std::vector<uint8_t> archive = packArchive(ArchiveKind::SevenZip, c.members());
  std::unique_ptr<PackedReader> reader = openReader(archive, opened);
  ASSERT_TRUE(reader);
  PackedMember m;
  ASSERT_TRUE(reader->next(m));
  // Five of the six members are images. One was handed out and README.TXT doesn't count, which
  // leaves 4.
  EXPECT_EQ(reader->countRest(), 4u);
  // Counting uses up the walk: the members counted can't be fetched from this reader any more.
  EXPECT_FALSE(reader->next(m));
}

TEST(PackedImage, NamesEndLikeImagesOrArchives) {
  // Case doesn't matter, and folders before the name are allowed.
  for (const char* name :
       {"a.img", "B.IMA", "c.dsk", "d.VFD", "e.flp", "f.imd", "g.TD0", "h.cqm", "X/Y/z.img"})
    EXPECT_TRUE(hasImageExtension(name)) << name;
  // Only the last extension decides: d.img.gz is a packed file, although an image's ending stands
  // before it.
  for (const char* name : {"a.zip", "b.7Z", "c.tar", "d.img.gz", "e.tgz", "f.tar.bz2", "g.tar.xz"})
    EXPECT_TRUE(hasPackedExtension(name)) << name;
  // Near misses: no dot, nothing before the dot, an image's ending that isn't last, a longer
  // extension, and a dot that belongs to the folder.
  for (const char* name : {"img", ".img", "a.txt", "a.img.txt", "a.zipx", "IMG.DIR/readme"})
    EXPECT_FALSE(hasImageExtension(name) || hasPackedExtension(name)) << name;
}

}  // namespace
}  // namespace dk::fat
