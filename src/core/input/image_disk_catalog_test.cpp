// An ImageDisk diskette is catalogued exactly as the raw image of the same
// diskette: the read-directories command writes the same catalog bytes.
#include <gtest/gtest.h>

#include "diskette/image_disk.h"
#include "fixture_support.h"
#include "image_disk_builder.h"
#include "input/read_directories.h"

namespace dk {
namespace {

using fat::DiskFormat;
using fat::dosDate;
using fat::dosTime;
using fat::ImageBuilder;

// Catalogues the images (name, bytes) of drive A's stack into DKEEPFIL.ABC,
// keeping the labels and giving the unlabelled second one the label OLD
// (not written); returns the catalog's bytes.
std::vector<uint8_t> catalogue(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& images) {
  TestMachine m;
  for (const auto& [name, bytes] : images) fat::writeFile(m.driveFolder('A') + "/" + name, bytes);
  m.fake.type("abc").type("a");
  m.fake.enter().enter();                // the first diskette, its label kept
  m.fake.enter().type("OLD\r").enter();  // the second: no label; OLD, not written
  m.fake.enter().enter();                // the third
  m.fake.esc();
  EXPECT_EQ(m.run([&] { readDirectories(m.p); }), RunEnd::BackToMenu);
  return fat::readFile(m.dir.path() + "/B/DKEEPFIL.ABC");
}

TEST(ImageDiskCatalog, ImageDiskTwinsAreCataloguedAsTheirRawTwins) {
  const std::vector<uint8_t> work =
      fat::mustBuild(ImageBuilder(DiskFormat::k360K)
                         .label("WORK")
                         .file("COMMAND.COM", 25307, dosDate(1985, 1, 5), dosTime(15, 5))
                         .file("READ", 70000, dosDate(1984, 12, 24), dosTime(12, 30))
                         .dir("GAMES", 0, 0));
  const std::vector<uint8_t> old = fat::mustBuild(ImageBuilder(DiskFormat::k160K)
                                                      .withoutParameterBlock()
                                                      .file("BASIC.COM", 16000, dosDate(1982, 8, 4), 0));
  const std::vector<uint8_t> big =
      fat::mustBuild(ImageBuilder(DiskFormat::k1440K)
                         .label("BIG")
                         .file("DATA.DBF", 900000, dosDate(1991, 3, 1), dosTime(8, 0)));
  fat::ImageDiskTwinOptions odd;
  odd.interleave = 2;
  odd.cylinderMaps = true;
  odd.marks = {{600, fat::imd::kError}, {601, fat::imd::kUnavailable}};  // bad sectors among the file data
  fat::ImageDiskTwinOptions plain;
  plain.compress = false;
  plain.tracksHeadFirst = true;

  const auto raw = catalogue({{"1.img", work}, {"2.img", old}, {"3.img", big}});
  const auto imd = catalogue({{"1.imd", *fat::imageDiskTwin(work, odd)},
                              {"2.IMD", *fat::imageDiskTwin(old, plain)},
                              {"3.imd", *fat::imageDiskTwin(big)}});
  ASSERT_EQ(raw.size(), size_t{87} * (1 + 4 + 2 + 2 + 1));
  EXPECT_TRUE(imd == raw) << "the catalogs differ";
}

}  // namespace
}  // namespace dk
