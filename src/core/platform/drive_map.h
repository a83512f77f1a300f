#pragma once
// Which host path stands for each DOS drive letter A to F. A folder holds DOS
// files (catalogs, foreign data files); for reading diskettes a path is an
// image file, a block device, or a folder of images read as a stack.
#include <array>
#include <string>

namespace dk {

struct DriveMap {
  std::array<std::string, 6> paths;  // A..F; empty: the drive does not exist
  // A..F: the drive's diskettes are write-protected, as with the tab on a
  // real diskette: they are read, and nothing is ever written to them.
  std::array<bool, 6> writeProtected{};
  // Every diskette taken into a drive is read whole: each file's contents at
  // any depth and the image hashed (DisketteRead::hashed).
  bool hashContents = false;
  std::string dataDir;  // where default drive folders and LPT1.PRN live

  static bool validLetter(char letter) { return letter >= 'A' && letter <= 'F'; }
  // The host path of a drive, or "" for a letter outside A-F or an unset drive.
  const std::string& pathFor(char letter) const {
    static const std::string none;
    return validLetter(letter) ? paths[letter - 'A'] : none;
  }
  // Every drive the folder dataDir/X.
  static DriveMap defaults(const std::string& dataDir) {
    DriveMap m;
    m.dataDir = dataDir;
    for (int i = 0; i < 6; ++i) m.paths[i] = dataDir + "/" + static_cast<char>('A' + i);
    return m;
  }
};

}  // namespace dk
