#include "input/diskette_listing.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "diskette/fat_layout.h"
#include "diskette/root_directory.h"

namespace dk {

namespace {

// How many of the n bytes at `bytes` are left without the blanks at the end.
size_t untrimmedLength(const uint8_t* bytes, size_t n) {
  while (n > 0 && bytes[n - 1] == ' ') --n;
  return n;
}

// The entry name text from the name the path search returns ("NAME.EXT",
// ended by a NUL): up to 8 characters before the first "." make the name
// part, up to 3 after it the extension part; a subdirectory gets "...".
std::string pathSearchName(const fat::DirEntry& e) {
  char returned[12];
  size_t length = untrimmedLength(e.name.data(), 8);
  std::memcpy(returned, e.name.data(), length);
  if (const size_t ext = untrimmedLength(e.name.data() + 8, 3); ext > 0) {
    returned[length++] = '.';
    std::memcpy(returned + length, e.name.data() + 8, ext);
    length += ext;
  }
  std::string_view found(returned, length);
  found = found.substr(0, found.find('\0'));
  const size_t dot = found.find('.');
  const std::string_view base = found.substr(0, std::min<size_t>(dot, 8));
  std::string_view extPart = dot == std::string_view::npos ? std::string_view() : found.substr(dot + 1, 3);
  if (e.attributes & fat::attr::kDirectory) extPart = "...";
  std::string name(12, ' ');
  std::copy(base.begin(), base.end(), name.begin());
  name[8] = '.';
  std::copy(extPart.begin(), extPart.end(), name.begin() + 9);
  return name;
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

}  // namespace

DisketteListing listRootDirectory(std::span<const uint8_t> root, int osMajorVersion) {
  DisketteListing out;
  const std::vector<fat::DirEntry> slots = fat::rootEntries(root);
  using namespace fat::attr;
  for (const fat::DirEntry& e : slots) {
    if (e.kind != fat::SlotKind::Entry) continue;
    if (osMajorVersion >= 2) {
      // Path search with the subdirectory attribute: normal files (read-only
      // and archive ones too) and subdirectories, not hidden or system ones.
      if (e.attributes & (kHidden | kSystem)) continue;
      out.entries.push_back({listedName(e, pathSearchName(e)), e.size, e.date, e.time});
    } else {
      // File-control-block search for normal files: no subdirectories.
      if (e.attributes & (kHidden | kSystem | kDirectory)) continue;
      out.entries.push_back({listedName(e, blockSearchName(e)), e.size, e.date, e.time});
    }
  }
  out.rootFull = !fat::canTakeLabel(root);
  // From version 2 on the label is always looked for; before, only when no file was found.
  if (osMajorVersion >= 2 || out.entries.empty()) {
    const std::optional<fat::DirEntry> label = fat::findLabel(root);
    if (label) out.label.assign(label->name.begin(), label->name.end());
  }
  return out;
}

void overlayDiskLabel(std::string& diskLabel, std::string_view label) {
  if (label.empty()) return;
  if (diskLabel.size() < 12) diskLabel.resize(12, ' ');
  // Characters 1 to 11 (the "*" and ten blanks) become the label.
  for (size_t k = 0; k < 11; ++k) diskLabel[k] = k < label.size() ? label[k] : ' ';
}

bool diskLabelFound(std::string_view diskLabel) { return diskLabel.find('*') == std::string_view::npos; }

std::string catalogLabelOf(const DisketteListing& listing) {
  std::string diskLabel(12, ' ');  // "*" and eleven blanks
  diskLabel[0] = '*';
  overlayDiskLabel(diskLabel, listing.label);
  return diskLabelFound(diskLabel) ? fitLeft(diskLabel, 11) : std::string();
}

std::string filterTypedLabel(std::string_view typed) {
  std::string label;
  for (char c : upcaseEntry(typed))
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) label += c;
  return label;
}

std::vector<CatalogRecord> disketteEntries(const std::vector<ListedEntry>& entries, std::string_view label) {
  const std::string fitted = fitLeft(label, 11);
  std::vector<CatalogRecord> out;
  out.reserve(entries.size() + 1);
  uint32_t byteTotal = 0;
  for (const ListedEntry& e : entries) {
    const std::string name = fitLeft(e.name, 12);
    out.push_back(fileRecord(name.substr(0, 8), name.substr(9, 3), e.size, e.date, e.time, fitted));
    byteTotal += e.size;
  }
  out.push_back(volumeLabelRecord(static_cast<long>(entries.size()), byteTotal, fitted));
  return out;
}

}  // namespace dk
