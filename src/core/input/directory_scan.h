#pragma once
// Reads the root directory and the volume label of the diskette in a drive
// into arrays the caller owns.
#include <cstdint>
#include <string>
#include <vector>

#include "frame/program.h"

namespace dk {

struct ScanArrays {
  std::string scanSpec;                 // 40 chars: drive letter, ":*.*", NUL, blanks
  std::vector<std::string> entryNames;  // 12-char entry name texts: "COMMAND .COM", "GAMES   ...."
  std::vector<uint16_t> entrySizes;     // words 2i and 2i+1: low and high half of entry i's size
  std::vector<uint16_t> entryDates;     // raw FAT date words
  std::vector<uint16_t> entryTimes;     // raw FAT time words
  std::string diskLabel;                // "*" + 11 blanks before; chars 1-11 the label when found
  int entryCount = 0;
  // The root directory can take no label entry: no free slot (deleted or
  // never used) and no label entry to rename. Hidden and system entries count.
  bool rootFull = false;
};

// Fills `scan` for the diskette in the drive that scanSpec names, in directory
// order, taking the next diskette into that drive (for a stack of images, the
// next image). Behaves as the operating system version the platform reports
// (p.platform.machine->osMajorVersion()). An invalid drive letter gives
// entryCount 0 and no label. The arrays grow to the size of the directory.
// The terminal title names the image taken. Names are kept as their bytes.
// Failure: a drive that is not ready (missing image, empty stack, a medium
// that is not a FAT volume) raises ProgramError kDiskNotReady, a medium that
// fails while read kDeviceIo, both with place::kDirectoryScan.
void scanDirectory(Program& p, ScanArrays& scan);

}  // namespace dk
