#pragma once
// Reads the root directory and the volume label of the diskette in a drive.
#include <string>
#include <string_view>

#include "diskette/diskette_read.h"
#include "frame/program.h"
#include "input/diskette_listing.h"

namespace dk {

// What the scan found on the diskette in the drive.
struct DirectoryScan {
  DisketteListing listing;                             // entries in directory order, label bytes, rootFull
  std::string diskLabel = "*" + std::string(11, ' ');  // characters 1-11 the label when found
  // The diskette whole as the drive read it, for the deep index: its
  // volume, its tree at any depth, where it was read from, and its contents'
  // digests when the drive hashes (see diskette_rows.h).
  DisketteRead disk;
};

// Scans the diskette in the drive that `scanSpec` names ("A:*.*"), in
// directory order, taking the next diskette into that drive (for a stack of
// images, the next image). Behaves as the operating system version the
// platform reports (p.platform.machine->osMajorVersion()). An invalid drive
// letter gives no entries and no label. The terminal title names the image
// taken. Names are kept as their bytes.
// Failure: a drive that is not ready (missing image, empty stack, a medium
// that is not a FAT volume) raises ProgramError kDiskNotReady, a medium that
// fails while read kDeviceIo, both with place::kDirectoryScan.
DirectoryScan scanDirectory(Program& p, std::string_view scanSpec);

}  // namespace dk
