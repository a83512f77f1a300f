#include "input/directory_scan.h"

#include <algorithm>
#include <optional>

#include "frame/console.h"
#include "frame/error_codes.h"
#include "input/diskette_listing.h"
#include "platform/diskette_drives.h"
#include "text/text.h"

namespace dk {

namespace {

// The drive letter of a file specification "A:*.*", after leading separators
// as DOS skips them; nullopt when it names no drive.
std::optional<char> specDrive(const std::string& spec) {
  size_t i = 0;
  while (i < spec.size() && std::string_view(" \t;,=+").find(spec[i]) != std::string_view::npos) ++i;
  if (i + 1 >= spec.size() || spec[i + 1] != ':') return std::nullopt;
  char letter = spec[i];
  letter = asciiUpper(letter);
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return letter;
}

void store(ScanArrays& scan, const std::vector<ListedEntry>& listed) {
  const size_t count = listed.size();
  if (scan.entryNames.size() < std::max<size_t>(113, count))
    scan.entryNames.resize(std::max<size_t>(113, count), std::string(12, ' '));
  if (scan.entrySizes.size() < std::max<size_t>(225, 2 * count))
    scan.entrySizes.resize(std::max<size_t>(225, 2 * count), 0);
  if (scan.entryDates.size() < std::max<size_t>(113, count))
    scan.entryDates.resize(std::max<size_t>(113, count), 0);
  if (scan.entryTimes.size() < std::max<size_t>(113, count))
    scan.entryTimes.resize(std::max<size_t>(113, count), 0);
  for (size_t i = 0; i < count; ++i) {
    scan.entryTimes[i] = listed[i].time;
    scan.entryDates[i] = listed[i].date;
    scan.entrySizes[2 * i] = static_cast<uint16_t>(listed[i].size & 0xFFFF);
    scan.entrySizes[2 * i + 1] = static_cast<uint16_t>(listed[i].size >> 16);
    scan.entryNames[i] = listed[i].name;
  }
  scan.entryCount = static_cast<int>(count);
}

// What the terminal title shows: the drive and the image in it (with its
// member inside an archive), and why a diskette that cannot be written or
// read is so. Host and member names are shown with anything unprintable as "?".
std::string titleFor(char drive, const DisketteRead& disk) {
  std::string name = disk.image.empty() ? "" : disketteName(disk.image, disk.member);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  if (disk.tooLarge) name += " (unpacks past 16 MB: not read)";
  if (disk.readOnlyKind) name += " (read only)";
  return std::string("DIRKEEP - drive ") + drive + ": " + (name.empty() ? "no diskette" : name);
}

}  // namespace

void scanDirectory(Program& p, ScanArrays& scan) {
  scan.entryCount = 0;
  scan.rootFull = false;
  const int major = p.platform.machine ? p.platform.machine->osMajorVersion() : kDefaultDosMajorVersion;
  const std::optional<char> drive = specDrive(scan.scanSpec);
  DisketteDrives* drives = p.platform.diskettes;
  if (!drive || !drives || !drives->hasDrive(*drive)) return;  // invalid drive: no entries, no label

  DisketteRead disk = drives->takeNext(*drive);
  if (p.platform.presenter) p.platform.presenter->setTitle(titleFor(*drive, disk));
  if (disk.status == DisketteStatus::kNotReady) raiseError(errcode::kDiskNotReady, place::kDirectoryScan);
  if (disk.status == DisketteStatus::kReadError) raiseError(errcode::kDeviceIo, place::kDirectoryScan);

  const DisketteListing listing = listRootDirectory(disk.volume.root, major);
  store(scan, listing.entries);
  scan.rootFull = listing.rootFull;
  overlayDiskLabel(scan.diskLabel, listing.label);
}

}  // namespace dk
