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

#include "diskette/medium.h"
#include "platform/status.h"

namespace dk::fat {

struct ReadOnlyImage {
  // Ok when open; else, with a message that does not name the file:
  //   NotFat           the file or member does not add up as any image kind
  //   ImageTooLarge    it unpacks past kMaxUnpackedBytes
  //   FileFailure NotFound  the archive holds no image of that name
  //   NoLibrary, Damaged, FileFailure NotAFile  as PackedMember says
  Status status = Status::refused(Status::Code::NotFat, "no diskette image that adds up");
  std::unique_ptr<Medium> medium;  // when ok; every write is refused as write-protected
};

// Whether a file starting with `start` (its first 512 bytes or all of a
// shorter one) is one of these: a TeleDisk, CopyQM or packed file.
bool isReadOnlyKind(std::span<const uint8_t> start);

// The diskette held in `bytes`: a raw image, or an ImageDisk, TeleDisk or
// CopyQM file (not a packed one).
ReadOnlyImage openImageBytes(std::vector<uint8_t> bytes);

// The diskette an archive's member holds: as openImageBytes, but an archive
// packed inside the archive is refused (NotFat), never unpacked in turn.
ReadOnlyImage openMemberBytes(std::vector<uint8_t> bytes);

// The diskette in `file`: a TeleDisk or CopyQM file (`member` ""), or the
// member `member` of a packed file ("" for a file packed alone).
ReadOnlyImage openReadOnlyFile(Medium& file, const std::string& member);

}  // namespace dk::fat
