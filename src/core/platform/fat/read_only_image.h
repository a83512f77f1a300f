#pragma once
// The diskettes that are read but never written: TeleDisk and CopyQM files,
// and any image packed in an archive. Each is read whole into memory (at
// most kMaxUnpackedBytes unpacked) and seen through the sector view; every
// write to it is refused as to a write-protected diskette, since a change
// could not be stored back the way the file keeps it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/fat/medium.h"

namespace dk::fat {

enum class ReadOnlyStatus {
  Open,
  Malformed,     // the file or member does not add up as any image kind
  TooLarge,      // it unpacks past MaxUnpackedBytes
  NoSuchMember,  // the archive holds no image of that name, or several and none was named
  NoLibrary,     // a packed file, and libarchive cannot be loaded
};

struct ReadOnlyImage {
  ReadOnlyStatus status = ReadOnlyStatus::Malformed;
  std::unique_ptr<Medium> medium;  // when kOpen; every write is kReadOnly
};

// Whether a file starting with `start` (its first 512 bytes or all of a
// shorter one) is one of these: a TeleDisk, CopyQM or packed file.
bool isReadOnlyKind(std::span<const uint8_t> start);

// The diskette held in `bytes`: a raw image, or an ImageDisk, TeleDisk or
// CopyQM file (not a packed one).
ReadOnlyImage openImageBytes(std::vector<uint8_t> bytes);

// The diskette in `file`: a TeleDisk or CopyQM file (`member` ""), or the
// member `member` of a packed file ("" for a file packed alone).
ReadOnlyImage openReadOnlyFile(Medium& file, const std::string& member);

}  // namespace dk::fat
