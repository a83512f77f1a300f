#pragma once
// A data folder for tests of the batch commands over diskette images: drive
// B holds the catalogs, img/ the images a test writes, and the commands run
// through a CliRunner on the real host. With it, what breaks an image on
// purpose: a file's cluster chain cut short.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "diskette/directory_tree.h"
#include "diskette/fat_volume.h"
#include "fixture_support.h"
#include "test_machine.h"

namespace dk {

struct ImageMachine {
  TempDir dir;
  CliRunner cli;
  ImageMachine() {
    cli.drives = DriveMap::defaults(dir.path());
    std::filesystem::create_directories(dir.path() + "/img");
  }
  // Writes the image `name` into img/; its path.
  std::string image(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string path = dir.path() + "/img/" + name;
    fat::writeFile(path, bytes);
    return path;
  }
  std::string image(const std::string& name, const fat::ImageBuilder& b) const {
    return image(name, fat::mustBuild(b));
  }
  std::string catalog(const std::string& ext = "ABC") const { return dir.path() + "/B/DKEEPFIL." + ext; }
  std::string index(const std::string& ext = "ABC") const { return catalog(ext) + ".index.sqlite"; }
  CliRun run(const std::string& command, const std::vector<std::string>& args) const {
    return cli.run(command, args);
  }
};

// Cuts the cluster chain of the entry `index` (in tree order) of the FAT12
// image `raw` short at its first cluster, in both FATs; that cluster.
inline uint32_t cutChainShort(std::vector<uint8_t>& raw, size_t index) {
  fat::MemoryMedium medium(raw);
  fat::Volume volume;
  if (!fat::readVolume(medium, volume).isOk()) return 0;
  const fat::DirectoryTree tree = fat::readDirectoryTree(
      volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); });
  const uint32_t first = tree.entries.at(index).cluster;
  const size_t fat = size_t{volume.geometry.reservedSectors} * 512;
  for (uint32_t copy = 0; copy < volume.geometry.fatCount; ++copy) {
    const size_t at = fat + size_t{volume.geometry.sectorsPerFat} * 512 * copy + size_t{first} * 3 / 2;
    if (first % 2 == 0) {
      raw[at] = 0xFF, raw[at + 1] = static_cast<uint8_t>(raw[at + 1] | 0x0F);
    } else {
      raw[at] = static_cast<uint8_t>(raw[at] | 0xF0), raw[at + 1] = 0xFF;
    }
  }
  return first;
}

}  // namespace dk
