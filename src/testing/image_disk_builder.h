#pragma once
// Makes ImageDisk (.IMD) twins of raw diskette images, for tests and for
// tools/mkdiskette: the same sectors, stored as an ImageDisk file with the
// choices such a file can make (compressed sectors, an interleaved sector
// order, the optional maps, sectors marked deleted, bad or unavailable).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dk::fat {

struct ImageDiskTwinOptions {
  // The geometry; 0 takes the standard one for the image's size (160K to 2.88M).
  uint32_t sectorsPerTrack = 0, heads = 0;
  bool compress = true;  // a sector of one value is stored compressed
  // The order the sectors of a track are stored in: 1 in order, 2 every
  // second one (1 6 2 7 3 8 ...), and so on.
  uint32_t interleave = 1;
  bool cylinderMaps = false;     // write the optional sector cylinder maps
  bool headMaps = false;         // write the optional sector head maps
  bool tracksHeadFirst = false;  // store all head 0 tracks, then all head 1 tracks
  // Record types given to logical sectors (imd::kUnavailable, kDeleted,
  // kError, kErrorDeleted); a compressible one takes its compressed twin.
  std::vector<std::pair<uint32_t, uint8_t>> marks;
  std::string comment = "DIRKEEP test diskette";
};

// Sector ids 1..n in the order an interleave of `step` lays them on a track
// (1 in order, 2 every second one: 1 6 2 7 3 8 ...).
std::vector<uint8_t> sectorOrder(uint32_t n, uint32_t step);

// The standard geometry {sectors per track, heads} of a raw image's size.
std::optional<std::pair<uint32_t, uint32_t>> standardGeometry(uint64_t imageBytes);

// The ImageDisk twin of `raw` (512-byte sectors); nullopt when the geometry
// does not divide the image into whole tracks.
std::optional<std::vector<uint8_t>> imageDiskTwin(std::span<const uint8_t> raw,
                                                  const ImageDiskTwinOptions& options = {});

}  // namespace dk::fat
