#pragma once
// Diskette images packed in archives: a .gz (or .bz2, .xz) holding one image,
// or a .zip, .7z or .tar (also compressed) holding any number, in folders or
// not. The archive is read through a Medium (its bytes wherever they are);
// members are unpacked into memory, never onto the host, so a member's name
// never becomes a host path. libarchive reads the container formats.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fat/medium.h"

namespace dk::fat {

// Whether a file name ends like a diskette image (.img .ima .dsk .vfd .flp
// .imd .td0 .cqm, any case), or like an archive that may hold them (.zip .7z
// .tar .gz .tgz .bz2 .xz).
bool hasImageExtension(std::string_view name);
bool hasPackedExtension(std::string_view name);

// Whether the bytes start as a packed file does: gzip, bzip2, xz, zip, 7z,
// or a tar (its header's "ustar" at 257 needs the first 262 bytes).
bool looksPacked(std::span<const uint8_t> start);

enum class PackedStatus {
  Ok,
  Broken,        // not an archive libarchive can read, or the member's data is damaged
  TooLarge,      // a member unpacks past MaxUnpackedBytes, or the archive past what is walked
  NoSuchMember,  // no member of that name
  NoLibrary,     // libarchive cannot be loaded (archiveLibrary says why)
};

struct PackedListing {
  PackedStatus status = PackedStatus::Broken;
  // A file packed alone (a .gz of one image): its one image is named "".
  bool single = false;
  // The members that are diskette images (by their names' endings), in byte
  // order of their names, folders included ("DISKS/GAME1.IMG").
  std::vector<std::string> images;
};

PackedListing listPackedImages(Medium& archive);

// Why libarchive cannot be loaded ("" when it is).
std::string archiveLibraryProblem();

struct Unpacked {
  PackedStatus status = PackedStatus::Broken;
  std::vector<uint8_t> bytes;  // when kOk
};

// Unpacks the member named `name` ("" for a file packed alone; the first
// member of that name where there are several). At most kMaxUnpackedBytes.
Unpacked unpackImage(Medium& archive, const std::string& name);

}  // namespace dk::fat
