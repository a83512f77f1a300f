// fuzz_seeds DIR: writes a few small diskette images made by the builder.
#include <cstdio>
#include <fstream>
#include <string>

#include "archive_builder.h"
#include "diskette/image_disk.h"
#include "image_builder.h"
#include "image_disk_builder.h"
#include "teledisk_builder.h"

using namespace dk::fat;

static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The raw image, and beside it its ImageDisk twin (`name` with .imd).
static void save(const std::string& dir, const std::string& name, const ImageBuilder& b,
                 const ImageDiskTwinOptions& twin = {}) {
  const BuildResult r = b.build();
  if (!r.ok()) {
    std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name.c_str(), r.error.c_str());
    return;
  }
  write(dir + "/" + name, r.image);
  const std::string stem = dir + "/" + name.substr(0, name.rfind('.'));
  if (const auto imd = imageDiskTwin(r.image, twin)) write(stem + ".imd", *imd);
  // The other kinds of file the drives read, small ones only (the fuzzer
  // prefers short inputs): TeleDisk in both forms, CopyQM, and archives.
  if (r.image.size() > 200000) return;
  TeleDiskTwinOptions advanced;
  advanced.advanced = true;
  advanced.comment = "seed";
  advanced.flags = {{30, 0x02}, {31, 0x20}};
  if (const auto td0 = teleDiskTwin(r.image)) write(stem + ".td0", *td0);
  if (const auto td0 = teleDiskTwin(r.image, advanced)) write(stem + "-advanced.td0", *td0);
  write(stem + ".cqm", copyQmTwin(r.image));
  write(stem + ".gz", packArchive(ArchiveKind::Gzip, {{"a.img", r.image}}));
  write(stem + ".zip",
        packArchive(ArchiveKind::Zip, {{"A.IMG", r.image}, {"SUB/B.CQM", copyQmTwin(r.image)}}));
  write(stem + ".7z", packArchive(ArchiveKind::SevenZip, {{"A.IMG", r.image}}));
  write(stem + ".tar", packArchive(ArchiveKind::Tar, {{"A.TD0", *teleDiskTwin(r.image)}}));
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const uint16_t d = dosDate(1985, 3, 7), t = dosTime(13, 5);
  save(dir, "dos1-160k.img",
       ImageBuilder(DiskFormat::k160K).withoutParameterBlock().file("BASIC.COM", 16256, d, t));
  save(dir, "180k-label.img", ImageBuilder(DiskFormat::k180K).label("SEED").file("A.TXT", 100, d, t));
  save(dir, "360k-mixed.img",
       ImageBuilder(DiskFormat::k360K)
           .file("IO.SYS", 22100, d, t, attr::kHidden | attr::kSystem)
           .label("MIXED")
           .deleted("OLD.BAK")
           .longName("A long name.txt")
           .file("ALONGN~1.TXT", 3000, d, t)
           .dir("GAMES", d, t)
           .file("GAMES/PAC.COM", 70000, d, t));
  ImageDiskTwinOptions odd;
  odd.interleave = 3;
  odd.cylinderMaps = odd.headMaps = true;
  odd.marks = {{9, imd::kError}, {300, imd::kUnavailable}, {8, imd::kDeleted}};
  save(dir, "180k-odd.img", ImageBuilder(DiskFormat::k180K).file("B.TXT", 10, d, t), odd);
  save(dir, "360k-oldboot.img",
       ImageBuilder(DiskFormat::k360K).withoutExtendedBootRecord().file("WS.COM", 20992, d, t));
  // A small tree for the tree walk: nested subdirectories, long names in them.
  save(dir, "160k-tree.img",
       ImageBuilder(DiskFormat::k160K)
           .dir("SAVES", d, t)
           .file("SAVES/SLOT1.DAT", 700, d, t)
           .longName("My Letters")
           .dir("MYLETT~1", d, t)
           .longName("letter to grandma.txt")
           .file("MYLETT~1/LETTER~1.TXT", 90, d, t)
           .dir("MYLETT~1/OLD", d, t)
           .file("MYLETT~1/OLD/1994.TXT", 5, d, t));
  return 0;
}
