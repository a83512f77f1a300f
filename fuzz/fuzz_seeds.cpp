// fuzz_seeds DIR: writes a few small diskette images made by the builder.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/fat/image_builder.h"

using namespace dk::fat;

static void save(const std::string& dir, const char* name, const ImageBuilder& b) {
  const BuildResult r = b.build();
  if (!r.ok()) {
    std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name, r.error.c_str());
    return;
  }
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(r.image.data()), static_cast<std::streamsize>(r.image.size()));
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
  save(dir, "360k-oldboot.img",
       ImageBuilder(DiskFormat::k360K).withoutExtendedBootRecord().file("WS.COM", 20992, d, t));
  return 0;
}
