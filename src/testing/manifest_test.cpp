#include "manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diskette/fat_volume.h"
#include "diskette/root_directory.h"
#include "fixture_support.h"
#include "test_paths.h"

namespace dk::fat {
namespace {

TEST(Manifest, DescribesADiskette) {
  const ManifestResult r = parseManifest(
      "# a work diskette\n"
      "format 360K\r\n"
      "label MY WORK\n"
      "file COMMAND.COM 23210 1985-03-07 13:05   # the shell\n"
      "file IO.SYS 22100 1985-03-07 13:05:20 RHS\n"
      "dir  GAMES 1985-04-01 09:00\n"
      "file GAMES/PAC.COM 35000 1984-11-02 21:15 A\n");
  ASSERT_TRUE(r.builder) << r.error;
  const BuildResult built = r.builder->build();
  ASSERT_TRUE(built.ok()) << built.error;
  MemoryMedium m(built.image);
  const VolumeRead v = readVolumeOf(m);
  ASSERT_TRUE(v.status.isOk());
  const auto entries = rootEntries(v.volume.root);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(std::string(entries[0].name.begin(), entries[0].name.end()), "MY WORK    ");
  EXPECT_EQ(entries[1].size, 23210u);
  EXPECT_EQ(entries[1].date, dosDate(1985, 3, 7));
  EXPECT_EQ(entries[1].time, dosTime(13, 5));
  EXPECT_EQ(entries[2].attributes, attr::kReadOnly | attr::kHidden | attr::kSystem);
  EXPECT_EQ(entries[2].time, dosTime(13, 5, 20));
  EXPECT_EQ(entries[3].attributes, attr::kDirectory);
}

TEST(Manifest, MistakesNameTheirLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "line 1: no format line"},
      {"file A.B 1 1985-01-01 00:00\n", "line 1: the first statement must be format"},
      {"format 400K\n", "line 1: format wants"},
      {"format 360K\nformat 360K\n", "line 2: a second format line"},
      {"format 360K\nfile a.b 1 1985-01-01 00:00\n", "line 2: not a DOS 8.3 name"},
      {"format 360K\nfile ../ETC 1 1985-01-01 00:00\n", "line 2: not a DOS 8.3 name"},
      {"format 360K\nfile TOOLONGNAME 1 1985-01-01 00:00\n", "line 2: not a DOS 8.3 name"},
      {"format 360K\nfile A.B -1 1985-01-01 00:00\n", "line 2: bad size"},
      {"format 360K\nfile A.B 1 1979-01-01 00:00\n", "line 2: bad date"},
      {"format 360K\nfile A.B 1 1985-13-01 00:00\n", "line 2: bad date"},
      {"format 360K\nfile A.B 1 1985-01-01 24:00\n", "line 2: bad time"},
      {"format 360K\nfile A.B 1 1985-01-01 00:00 X\n", "line 2: attributes"},
      {"format 360K\nfile A.B 1 1985-01-01\n", "line 2: file NAME SIZE DATE TIME"},
      {"format 360K\nlabel lower\n", "line 2: a label is"},
      {"format 360K\nlabel TWELVE CHARS\n", "line 2: a label is"},
      {"format 360K\nshrink\n", "line 2: unknown statement shrink"},
  };
  for (const auto& [text, error] : cases) {
    const ManifestResult r = parseManifest(text);
    EXPECT_FALSE(r.builder) << text;
    EXPECT_EQ(r.error.rfind(error, 0), 0u) << text << " gave: " << r.error;
  }
}

TEST(Manifest, EverySampleDisketteBuildsAndReads) {
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sourceDir() + "/samples")) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().string());
    ++samples;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const ManifestResult r = parseManifest(text.str());
    ASSERT_TRUE(r.builder) << r.error;
    const BuildResult built = r.builder->build();
    ASSERT_TRUE(built.ok()) << built.error;
    MemoryMedium m(built.image);
    EXPECT_TRUE(readVolumeOf(m).status.isOk());
  }
  EXPECT_GE(samples, 4);
}

}  // namespace
}  // namespace dk::fat
