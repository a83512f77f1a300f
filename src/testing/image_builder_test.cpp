#include "image_builder.h"

#include <gtest/gtest.h>

namespace dk::fat {
namespace {

TEST(ImageBuilder, RefusesWhatDoesNotFit) {
  struct Case {
    const char* what;
    ImageBuilder builder;
    const char* error;
  };
  ImageBuilder fullRoot(DiskFormat::k160K);
  for (int i = 0; i < 65; ++i) fullRoot.file("F" + std::to_string(i), 0, 0, 0);
  const Case cases[] = {
      {"long name", ImageBuilder(DiskFormat::k360K).file("TOOLONGNAME.TXT", 1, 0, 0), "not an 8.3 name"},
      {"long ext", ImageBuilder(DiskFormat::k360K).file("A.TEXT", 1, 0, 0), "not an 8.3 name"},
      {"no parent", ImageBuilder(DiskFormat::k360K).file("GAMES/PAC.COM", 1, 0, 0), "no directory"},
      {"disk full", ImageBuilder(DiskFormat::k160K).file("BIG.DAT", 200000, 0, 0), "diskette full"},
      {"root full", fullRoot, "directory full"},
      {"dos1 1.44M", ImageBuilder(DiskFormat::k1440K).withoutParameterBlock(), "DOS 1.x"},
  };
  for (const Case& c : cases) {
    const BuildResult r = c.builder.build();
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
  }
}

TEST(ImageBuilder, ShortNamesAreSplitAtTheFirstDot) {
  const auto bytes = [](std::string_view n) {
    const auto b = shortNameBytes(n);
    return b ? std::string(b->begin(), b->end()) : std::string("<none>");
  };
  EXPECT_EQ(bytes("COMMAND.COM"), "COMMAND COM");
  EXPECT_EQ(bytes("OLD.V1"), "OLD     V1 ");
  EXPECT_EQ(bytes("READ"), "READ       ");
  EXPECT_EQ(bytes("."), ".          ");
  EXPECT_EQ(bytes(".."), "..         ");
  EXPECT_EQ(bytes("\xE5"
                  "AB.C"),
            "\x05"
            "AB     C  ");
  EXPECT_EQ(bytes(""), "<none>");
  EXPECT_EQ(bytes("NINECHARS.A"), "<none>");
}

}  // namespace
}  // namespace dk::fat
