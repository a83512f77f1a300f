#include "input/directory_scan.h"

#include <algorithm>
#include <optional>

#include "frame/console.h"
#include "frame/error_codes.h"
#include "platform/diskette_drives.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/root_directory.h"
#include "text/text.h"

namespace dk {

namespace {

struct Listed {
  std::string name;  // 12-character entry name text
  uint32_t size;
  uint16_t date, time;
};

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

std::string trimmed(const uint8_t* bytes, size_t n) {
  return trimRight(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

// The entry name text from the name the path search returns ("NAME.EXT",
// ended by a NUL): up to 8 characters before the first "." make the name
// part, up to 3 after it the extension part; a subdirectory gets "...".
std::string pathSearchName(const fat::DirEntry& e) {
  std::string found = trimmed(e.name.data(), 8);
  const std::string ext = trimmed(e.name.data() + 8, 3);
  if (!ext.empty()) found += "." + ext;
  found = found.substr(0, found.find('\0'));
  const size_t dot = found.find('.');
  std::string base = found.substr(0, std::min<size_t>(dot, 8));
  std::string extPart = dot == std::string::npos ? "" : found.substr(dot + 1, 3);
  if (e.attributes & fat::attr::kDirectory) extPart = "...";
  base.resize(8, ' ');
  extPart.resize(3, ' ');
  return base + "." + extPart;
}

// The entry name text the file-control-block search gives: the directory's
// 8-byte name and 3-byte extension joined by ".".
std::string blockSearchName(const fat::DirEntry& e) {
  const char* n = reinterpret_cast<const char*>(e.name.data());
  return std::string(n, 8) + "." + std::string(n + 8, 3);
}

// A directory entry whose name begins with a blank is no valid FAT name: it is
// listed with a "?" there (a character no DOS name holds), so that no entry can
// pass for the volume-label marker "    DISK".
std::string listedName(const fat::DirEntry& e, std::string name) {
  if (e.name[0] == ' ' && !name.empty()) name[0] = '?';
  return name;
}

void store(ScanArrays& scan, const std::vector<Listed>& listed) {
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

void copyLabel(ScanArrays& scan, const std::vector<uint8_t>& root) {
  const std::optional<fat::DirEntry> label = fat::findLabel(root);
  if (!label) return;
  if (scan.diskLabel.size() < 12) scan.diskLabel.resize(12, ' ');
  // Characters 1 to 11 (the "*" and ten blanks) become the label.
  for (size_t k = 0; k < 11; ++k) scan.diskLabel[k] = static_cast<char>(label->name[k]);
}

// What the terminal title shows: the drive and the image in it. Host names
// are shown with anything unprintable as "?".
std::string titleFor(char drive, const std::string& image) {
  std::string name = image.substr(image.rfind('/') == std::string::npos ? 0 : image.rfind('/') + 1);
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
  return std::string("DIRKEEP - drive ") + drive + ": " + (name.empty() ? "no diskette" : name);
}

}  // namespace

void scanDirectory(Program& p, ScanArrays& scan) {
  scan.entryCount = 0;
  scan.rootFull = false;
  const int major = p.platform.machine ? p.platform.machine->osMajorVersion() : 3;
  const std::optional<char> drive = specDrive(scan.scanSpec);
  DisketteDrives* drives = p.platform.diskettes;
  if (!drive || !drives || !drives->hasDrive(*drive)) return;  // invalid drive: no entries, no label

  DisketteRead disk = drives->takeNext(*drive);
  if (p.platform.presenter) p.platform.presenter->setTitle(titleFor(*drive, disk.image));
  if (disk.status == DisketteStatus::kNotReady) raiseError(errcode::kDiskNotReady, place::kDirectoryScan);
  if (disk.status == DisketteStatus::kReadError) raiseError(errcode::kDeviceIo, place::kDirectoryScan);

  const std::vector<uint8_t>& root = disk.volume.root;
  std::vector<Listed> listed;
  using namespace fat::attr;
  for (const fat::DirEntry& e : fat::rootEntries(root)) {
    if (e.kind != fat::SlotKind::kEntry) continue;
    if (major >= 2) {
      // Path search with the subdirectory attribute: normal files (read-only
      // and archive ones too) and subdirectories, not hidden or system ones.
      if (e.attributes & (kHidden | kSystem)) continue;
      listed.push_back({listedName(e, pathSearchName(e)), e.size, e.date, e.time});
    } else {
      // File-control-block search for normal files: no subdirectories.
      if (e.attributes & (kHidden | kSystem | kDirectory)) continue;
      listed.push_back({listedName(e, blockSearchName(e)), e.size, e.date, e.time});
    }
  }
  store(scan, listed);
  scan.rootFull = !fat::canTakeLabel(root);
  // From version 2 on the label is always looked for; before, only when no file was found.
  if (major >= 2 || listed.empty()) copyLabel(scan, root);
}

}  // namespace dk
