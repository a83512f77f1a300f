#pragma once
// Helpers for tests that put built diskette images on the host: write an
// image file, read it back, and give a TestMachine drives.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "diskette/diskette_drives.h"
#include "image_builder.h"
#include "test_machine.h"

namespace dk::fat {

// The image, or an exception naming the builder's complaint.
inline std::vector<uint8_t> mustBuild(const ImageBuilder& b) {
  BuildResult r = b.build();
  if (!r.ok()) throw std::runtime_error("image builder: " + r.error);
  return std::move(r.image);
}

// A volume read, and how the read went, for tests that compare both.
struct VolumeRead {
  Status status;
  Volume volume;
};
inline VolumeRead readVolumeOf(Medium& medium) {
  VolumeRead r;
  r.status = readVolume(medium, r.volume);
  return r;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A TestMachine whose drive A is `pathA` (default "a.img"; a relative path
// is taken inside its temporary folder), on the machine's host (whose rule
// may fail any call).
struct DisketteMachine : TestMachine {
  explicit DisketteMachine(std::string pathA = "", FaultyHostFiles::Rule rule = {})
      : drives(mapFor(dir.path(), std::move(pathA)), host) {
    host.setRule(std::move(rule));
    p.platform.diskettes = &drives;
  }
  std::string imageA() const { return dir.path() + "/a.img"; }
  static DriveMap mapFor(const std::string& dir, std::string pathA) {
    DriveMap m;
    m.dataDir = dir;
    if (pathA.empty()) pathA = "a.img";
    m.paths[0] = pathA[0] == '/' ? pathA : dir + "/" + pathA;
    m.paths[1] = dir + "/B";
    return m;
  }
  DisketteDrives drives;
};

}  // namespace dk::fat
