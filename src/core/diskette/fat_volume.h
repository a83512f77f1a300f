#pragma once
// Reading a FAT12/FAT16 diskette: the boot sector and the root directory, and
// nothing else. A diskette's bytes are untrusted: every field is checked
// before it is used, and nothing outside the medium is ever read.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "diskette/medium.h"

namespace dk::fat {

// Where the parts of a volume are. All values have been checked against each
// other and against the medium's size.
struct Geometry {
  uint32_t bytesPerSector = 512;
  uint32_t sectorsPerCluster = 1;
  uint32_t reservedSectors = 1;
  uint32_t fatCount = 2;
  uint32_t sectorsPerFat = 1;
  uint32_t rootEntries = 0;
  uint32_t totalSectors = 0;
  uint32_t clusterCount = 0;
  uint8_t media = 0;
  bool hasParameterBlock = true;  // false: a DOS 1.x diskette, geometry from its media byte
  bool fat16 = false;

  uint64_t rootOffset() const {
    return (static_cast<uint64_t>(reservedSectors) + static_cast<uint64_t>(fatCount) * sectorsPerFat) *
           bytesPerSector;
  }
  uint64_t rootBytes() const { return static_cast<uint64_t>(rootEntries) * 32; }
};

// The geometry a boot sector's parameter block describes, when it describes a
// FAT12 or FAT16 volume that fits in `mediumSize` bytes; nullopt otherwise.
// Requires: boot holds at least the first 512 bytes of the medium.
std::optional<Geometry> parseParameterBlock(std::span<const uint8_t> boot, uint64_t mediumSize);

// The geometry of a DOS 1.x diskette (no parameter block) from the media byte
// at the start of its FAT and the medium's size: FE 160K, FC 180K, FF 320K,
// FD 360K. nullopt when the pair fits none of them.
std::optional<Geometry> dos1Geometry(uint8_t fatMedia, uint64_t mediumSize);

// Bytes to put at an offset of a medium.
struct Patch {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct Volume {
  Geometry geometry;
  std::vector<uint8_t> bootSector;  // the first 512 bytes
  std::vector<uint8_t> root;        // the whole root directory, rootEntries * 32 bytes
};

// Reads the boot sector and the root directory of `medium` into `volume`:
// for a 1.44 MB diskette 512 + 7,168 bytes; a DOS 1.x diskette also costs
// the FAT's first three bytes. Ok; NotFat when the medium holds no
// FAT12/FAT16 volume (also a partitioned image or a truncated one); or the
// medium's failure (FileFailure DeviceIo). `volume` is filled only when ok.
Status readVolume(Medium& medium, Volume& volume);

// The refusal of a medium that holds no FAT12/FAT16 volume.
Status notFatVolume();

}  // namespace dk::fat
