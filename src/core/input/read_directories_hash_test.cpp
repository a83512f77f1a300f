// R on drives that hash (the interactive program's --hash): the screens are
// exactly those of a read without it, and each diskette's tree in the deep
// index holds every file's digests and the image's, as a batch read that
// hashes gives them; a file whose chain breaks is unreadable there, and R goes on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "cli/image_reading.h"
#include "deep_index/deep_index.h"
#include "fixture_support.h"
#include "input/read_directories.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::ImageBuilder;

ImageBuilder deep() {
  return ImageBuilder(DiskFormat::k720K)
      .label("DEEP")
      .file("ROOT.TXT", 3000, fat::dosDate(1990, 1, 2), 0)
      .dir("SUB", fat::dosDate(1990, 1, 2), 0)
      .file("SUB/DEEP.BIN", 70'000, fat::dosDate(1990, 1, 2), 0);
}

// The rows the deep index holds, one string a row: "NAME crc32 sha1 unreadable"
// for entries, "image crc32 sha1" for the diskette.
std::vector<std::string> indexRows(const std::string& indexPath) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  EXPECT_EQ(sqlite3_open_v2(indexPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  for (const char* sql :
       {"SELECT 'image', hashed, printf('%08x', image_crc32), lower(hex(image_sha1)) FROM diskettes",
        "SELECT name, attributes, printf('%08x', crc32), lower(hex(sha1)) || coalesce(unreadable, '') FROM "
        "entries ORDER BY id"}) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < 4; ++c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        row += std::string(c ? " " : "") + (t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return rows;
}

// What the deep index holds of the one diskette at `image` read by the batch commands with hashing.
std::vector<std::string> rowsOfBatchRead(const std::string& image) {
  IndexedDiskette t;
  (void)readImagesIn(image, ImageReadOptions{false, true}, realHostFiles(),
                     [&](const std::string&, ImageRead& r) {
                       t = r.tree;
                       return NextImage::Go;
                     });
  std::vector<std::string> rows{"image 1 " + t.imageDigests->crc32Hex() + " " + t.imageDigests->sha1Hex()};
  for (const IndexedEntry& e : t.entries)
    rows.push_back(
        e.name + " " + std::to_string(e.attributes) + " " +
        (e.digests ? e.digests->crc32Hex() + " " + e.digests->sha1Hex() : "00000000 " + e.unreadable));
  return rows;
}

// One R run over the image `bytes`: Enter to read it, N to keep its label, Esc; the lines it showed.
struct RRun {
  std::vector<std::string> lines;
  std::vector<std::string> rows;  // of the deep index
  std::string image;
};

RRun readWithR(const std::vector<uint8_t>& bytes, bool hash) {
  TestMachine m;
  DriveMap map = DriveMap::defaults(m.dir.path());
  map.hashContents = hash;
  DisketteDrives drives(map, m.host);
  m.p.platform.diskettes = &drives;
  RRun r;
  r.image = m.driveFolder('A') + "/01-deep.img";
  fat::writeFile(r.image, bytes);
  m.fake.type("abc").type("a").enter().enter().esc();
  EXPECT_EQ(m.run([&] { readDirectories(m.p); }), RunEnd::BackToMenu);
  r.lines = m.fake.lines;
  r.rows = indexRows(DeepIndex::pathFor(m.driveFolder('B') + "/DKEEPFIL.ABC"));
  // The batch read of the same image, where it still is.
  if (hash) {
    EXPECT_EQ(r.rows, rowsOfBatchRead(r.image));
  }
  return r;
}

TEST(ReadDirectoriesHash, RWithHashKeepsTheDigestsAndShowsTheSameScreens) {
  const std::vector<uint8_t> raw = fat::mustBuild(deep());
  const RRun hashed = readWithR(raw, true), plain = readWithR(raw, false);
  EXPECT_EQ(hashed.lines, plain.lines);
  ASSERT_EQ(hashed.rows.size(), 4u);
  EXPECT_EQ(hashed.rows[0],
            "image 1 " + hashing::hashBytes(raw).crc32Hex() + " " + hashing::hashBytes(raw).sha1Hex());
  ASSERT_EQ(plain.rows.size(), 4u);
  EXPECT_EQ(plain.rows[0], "image 0 00000000 ") << "no digests: NULL reads as 0 and as no hex";
  EXPECT_EQ(plain.rows[3], "DEEP.BIN 32 00000000 ");
}

TEST(ReadDirectoriesHash, AFileThatCannotBeReadIsUnreadableAndTheDisketteCatalogued) {
  std::vector<uint8_t> raw = fat::mustBuild(deep());
  // DEEP.BIN's clusters run past the disk: its first cluster's FAT entry points outside it.
  fat::MemoryMedium medium(raw);
  fat::Volume volume;
  ASSERT_TRUE(fat::readVolume(medium, volume).isOk());
  const fat::DirectoryTree tree = fat::readDirectoryTree(
      volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); });
  const uint32_t first = tree.entries.at(2).cluster;
  const size_t at = size_t{volume.geometry.reservedSectors} * 512 + size_t{first} * 3 / 2;
  for (uint32_t copy = 0; copy < volume.geometry.fatCount; ++copy) {
    const size_t c = at + size_t{volume.geometry.sectorsPerFat} * 512 * copy;
    if (first % 2 == 0) {
      raw[c] = 0xFF, raw[c + 1] = static_cast<uint8_t>(raw[c + 1] | 0x0F);
    } else {
      raw[c] = static_cast<uint8_t>(raw[c] | 0xF0), raw[c + 1] = 0xFF;
    }
  }
  const RRun r = readWithR(raw, true);
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.rows[3], "DEEP.BIN 32 00000000 its cluster chain ends before its size at cluster " +
                           std::to_string(first));
}

}  // namespace
}  // namespace dk
