#include "input/directory_scan.h"

#include <cstring>
#include <optional>

#include "diskette/diskette_drives.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "text/text.h"

namespace dk {

namespace {

// The drive letter of a file specification "A:*.*", after leading separators
// as DOS skips them; nullopt when it names no drive.
std::optional<char> specDrive(std::string_view spec) {
  size_t i = 0;
  while (i < spec.size() && std::string_view(" \t;,=+").find(spec[i]) != std::string_view::npos) ++i;
  if (i + 1 >= spec.size() || spec[i + 1] != ':') return std::nullopt;
  char letter = spec[i];
  letter = asciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return letter;
}

// What the terminal title shows: the drive and the image in it (with its
// member inside an archive), and why a diskette that cannot be written or
// read is so. Host and member names are shown with anything unprintable as "?".
std::string titleFor(char drive, const DisketteRead& disk) {
  std::string name = disk.image.empty() ? "" : disketteName(disk.image, disk.member);
  if (name.empty() && !disk.status.isOk() && !disk.status.message().empty()) {
    // No diskette, for a reason the system gave (a folder of images that cannot be read).
    name = "not ready: " + disk.status.message();
    if (disk.status.errnoValue() != 0)
      name += std::string(" (") + std::strerror(disk.status.errnoValue()) + ")";
  }
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  if (disk.status.code() == Status::Code::ImageTooLarge) name += " (unpacks past 16 MB: not read)";
  if (disk.status.code() == Status::Code::NoLibrary)
    name += " (packed, and libarchive cannot be loaded: not read)";
  if (disk.status.code() == Status::Code::Damaged) name += " (a damaged archive: not read)";
  if (disk.readOnlyKind) name += " (read only)";
  return std::string("DIRKEEP - drive ") + drive + ": " + (name.empty() ? "no diskette" : name);
}

}  // namespace

DirectoryScan scanDirectory(Program& p, std::string_view scanSpec) {
  DirectoryScan scan;
  const int major = p.platform.machine ? p.platform.machine->osMajorVersion() : kDefaultDosMajorVersion;
  const std::optional<char> drive = specDrive(scanSpec);
  DisketteDrives* drives = p.platform.diskettes;
  if (!drive || !drives || !drives->hasDrive(*drive)) return scan;  // invalid drive: no entries, no label

  DisketteRead disk = drives->takeNext(*drive);
  if (p.platform.presenter) p.platform.presenter->setTitle(titleFor(*drive, disk));
  if (!disk.status.isOk()) {
    raiseError(disk.status.fileError() == FileError::DeviceIo ? errcode::kDeviceIo : errcode::kDiskNotReady,
               place::kDirectoryScan, disk.status);
  }

  scan.listing = listRootDirectory(disk.volume.root, major);
  overlayDiskLabel(scan.diskLabel, scan.listing.label);
  scan.disk = std::move(disk);
  return scan;
}

}  // namespace dk
