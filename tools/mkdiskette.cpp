// mkdiskette MANIFEST IMAGE: builds a FAT12 diskette image from a text
// manifest (see docs/diskettes.md): a raw sector image, or an ImageDisk file
// (its sectors of one value compressed) when IMAGE ends in .imd. The image is
// written beside its final name and renamed into place, so a failed run
// leaves no half image.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image_disk_builder.h"
#include "manifest.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdiskette MANIFEST IMAGE\n");
    return 2;
  }
  const std::string manifestPath = argv[1], imagePath = argv[2];
  std::ifstream in(manifestPath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkdiskette: cannot read %s\n", manifestPath.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const dk::fat::ManifestResult manifest = dk::fat::parseManifest(text.str());
  if (!manifest.builder) {
    std::fprintf(stderr, "mkdiskette: %s: %s\n", manifestPath.c_str(), manifest.error.c_str());
    return 1;
  }
  const dk::fat::BuildResult built = manifest.builder->build();
  if (!built.ok()) {
    std::fprintf(stderr, "mkdiskette: %s: %s\n", manifestPath.c_str(), built.error.c_str());
    return 1;
  }
  std::vector<uint8_t> image = built.image;
  std::string suffix = imagePath.size() >= 4 ? imagePath.substr(imagePath.size() - 4) : "";
  for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (suffix == ".imd") {
    const auto twin = dk::fat::imageDiskTwin(built.image);
    if (!twin) {
      std::fprintf(stderr, "mkdiskette: %s: no ImageDisk form for this format\n", manifestPath.c_str());
      return 1;
    }
    image = *twin;
  }
  const std::string temp = imagePath + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "mkdiskette: cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, imagePath, ec);
  if (ec) {
    std::fprintf(stderr, "mkdiskette: cannot rename %s: %s\n", temp.c_str(), ec.message().c_str());
    std::filesystem::remove(temp, ec);
    return 1;
  }
  return 0;
}
