// The source a diskette's row keeps: the path it was read from, made
// absolute against the working folder and without "." or ".." steps.
#include "deep_index/indexed_tree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "diskette/directory_tree.h"
#include "diskette/fat_volume.h"
#include "diskette/medium.h"
#include "fixture_support.h"

namespace dk {
namespace {

TEST(IndexedTree, TheSourceIsKeptAsAnAbsolutePath) {
  const std::vector<uint8_t> image =
      fat::mustBuild(fat::ImageBuilder(fat::DiskFormat::k360K).label("SRC").file("A.TXT", 1, 0, 0));
  fat::MemoryMedium medium(image);
  fat::Volume volume;
  ASSERT_TRUE(fat::readVolume(medium, volume).isOk());
  const fat::DirectoryTree tree = fat::readDirectoryTree(
      volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); });
  const std::string here = std::filesystem::current_path().string();
  const struct {
    const char* given;
    std::string kept;
  } cases[] = {
      {"pile/a.img", here + "/pile/a.img"},
      {"./pile/../b.img", here + "/b.img"},
      {"/srv//pile/./c.img", "/srv/pile/c.img"},
      {"/srv/pile/d.zip", "/srv/pile/d.zip"},
      {"pile//.e/..f/g.img", here + "/pile/.e/..f/g.img"},
      {"/srv/pile/h/..", "/srv/pile/"},
      {"/srv/pile/", "/srv/pile/"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Twice: the working folder is asked once, and serves every diskette.
    for (int i = 0; i < 2; ++i) {
      const IndexedDiskette d =
          indexedDiskette(volume, tree, {c.given, "member"}, "SRC", "1985-01-05T00:00:00Z");
      EXPECT_EQ(d.sourcePath, c.kept) << c.given;
      EXPECT_EQ(d.sourceMember, "member") << c.given;
    }
  }
}

}  // namespace
}  // namespace dk
