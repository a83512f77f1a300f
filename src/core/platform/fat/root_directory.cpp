#include "platform/fat/root_directory.h"

#include "platform/fat/fat_layout.h"

namespace dk::fat {

SlotKind slotKind(const uint8_t* e) {
  if (e[dirent::kName] == dirent::kEndMarker) return SlotKind::End;
  if (e[dirent::kName] == dirent::kDeleted) return SlotKind::Deleted;
  const uint8_t a = e[dirent::kAttr];
  if ((a & attr::kLongNameMask) == attr::kLongName) return SlotKind::LongName;
  if (a & attr::kVolume) return SlotKind::Label;
  return SlotKind::Entry;
}

std::vector<DirEntry> rootEntries(std::span<const uint8_t> root) {
  std::vector<DirEntry> out;
  const size_t slots = root.size() / dirent::kBytes;
  for (size_t i = 0; i < slots; ++i) {
    const uint8_t* e = root.data() + i * dirent::kBytes;
    DirEntry d;
    d.kind = slotKind(e);
    if (d.kind == SlotKind::End) break;
    d.slot = static_cast<int>(i);
    for (size_t k = 0; k < 11; ++k) d.name[k] = e[k];
    if (d.name[0] == dirent::kE5Stand) d.name[0] = dirent::kDeleted;
    d.attributes = e[dirent::kAttr];
    d.time = get16(e + dirent::kTime);
    d.date = get16(e + dirent::kDate);
    d.cluster = get16(e + dirent::kCluster);
    d.size = get32(e + dirent::kSize);
    out.push_back(d);
  }
  return out;
}

std::optional<DirEntry> findLabel(std::span<const uint8_t> root) {
  for (const DirEntry& d : rootEntries(root))
    if (d.kind == SlotKind::Label) return d;
  return std::nullopt;
}

bool canTakeLabel(std::span<const uint8_t> root) {
  for (size_t at = 0; at + dirent::kBytes <= root.size(); at += dirent::kBytes) {
    const SlotKind k = slotKind(root.data() + at);
    if (k == SlotKind::End || k == SlotKind::Deleted || k == SlotKind::Label) return true;
  }
  return false;
}

}  // namespace dk::fat
