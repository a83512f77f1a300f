/*
 * Reads the 32-byte slots of a root directory held in memory. slotKind classifies a slot from its
 * raw bytes, and the other functions walk the slots in order and rest on its answer. The walks
 * stop at the end marker, since what lies behind it is unused.
 */
#include "diskette/root_directory.h"

#include <algorithm>

#include "diskette/fat_layout.h"

namespace dk::fat {

SlotKind slotKind(const uint8_t* e) {
  if (e[dirent::kName] == dirent::kEndMarker) return SlotKind::End;
  if (e[dirent::kName] == dirent::kDeleted) return SlotKind::Deleted;
  const uint8_t a = e[dirent::kAttr];
  // Must come before the volume test: a long-name piece has attribute bits 0x0F, which include the
  // volume bit.
  if ((a & attr::kLongNameMask) == attr::kLongName) return SlotKind::LongName;
  if (a & attr::kVolume) return SlotKind::Label;
  return SlotKind::Entry;
}

namespace {

DirEntry entryAt(const uint8_t* e, SlotKind kind, size_t slot) {
  DirEntry d;
  d.kind = kind;
  d.slot = static_cast<int>(slot);
  for (size_t k = 0; k < 11; ++k) d.name[k] = e[k];
  // Done on the copy, after the kind was taken from the raw byte; a slot holding 0xE5 itself would
  // count as deleted.
  if (d.name[0] == dirent::kE5Stand) d.name[0] = dirent::kDeleted;
  d.attributes = e[dirent::kAttr];
  d.time = get16(e + dirent::kTime);
  d.date = get16(e + dirent::kDate);
  d.cluster = get16(e + dirent::kCluster);
  d.size = get32(e + dirent::kSize);
  return d;
}

}  // namespace

std::vector<DirEntry> rootEntries(std::span<const uint8_t> root) {
  std::vector<DirEntry> out;
  const size_t slots = root.size() / dirent::kBytes;
  // Only a first guess at the size: with 224 slots, room for 64 is reserved and the vector grows
  // if needed.
  out.reserve(std::min<size_t>(slots, 64));
  for (size_t i = 0; i < slots; ++i) {
    const uint8_t* e = root.data() + i * dirent::kBytes;
    const SlotKind kind = slotKind(e);
    if (kind == SlotKind::End) break;
    out.push_back(entryAt(e, kind, i));
  }
  return out;
}

std::optional<DirEntry> findLabel(std::span<const uint8_t> root) {
  const size_t slots = root.size() / dirent::kBytes;
  for (size_t i = 0; i < slots; ++i) {
    const uint8_t* e = root.data() + i * dirent::kBytes;
    const SlotKind kind = slotKind(e);
    if (kind == SlotKind::End) break;
    if (kind == SlotKind::Label) return entryAt(e, kind, i);
  }
  return std::nullopt;
}

bool canTakeLabel(std::span<const uint8_t> root) {
  for (size_t at = 0; at + dirent::kBytes <= root.size(); at += dirent::kBytes) {
    const SlotKind k = slotKind(root.data() + at);
    // False is left for a full directory: no end marker, no deleted slot and no label.
    if (k == SlotKind::End || k == SlotKind::Deleted || k == SlotKind::Label) return true;
  }
  return false;
}

}  // namespace dk::fat
