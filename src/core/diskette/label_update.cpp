/*
 * Plans a label change without writing anything. The label is first brought to its 11-byte form
 * and checked, and a refusal returns before any patch exists. The root directory is then edited in
 * a copy, which is compared with the original sector by sector, so that only sectors that differ
 * become patches. The boot sector is judged separately, from its own bytes.
 */
#include "diskette/label_update.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "diskette/fat_layout.h"
#include "diskette/root_directory.h"

namespace dk::fat {

std::vector<uint8_t> labelNameBytes(std::string_view label) {
  std::vector<uint8_t> b(11, ' ');
  for (size_t i = 0; i < label.size() && i < 11; ++i) {
    uint8_t c = static_cast<uint8_t>(label[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    b[i] = c;
  }
  return b;
}

namespace {

LabelRefusal checkName(const std::vector<uint8_t>& name) {
  // An empty label arrives here as eleven blanks and is refused as Blank, so it must be tested
  // before the leading blank. Bytes cut off beyond the eleventh are not checked.
  if (std::all_of(name.begin(), name.end(), [](uint8_t c) { return c == ' '; })) return LabelRefusal::Blank;
  if (name[0] == ' ') return LabelRefusal::BadName;
  static constexpr std::string_view kRefused = "\"*+,./:;<=>?[\\]|";
  for (uint8_t c : name)
    if (c < 0x20 || c == 0x7F || kRefused.find(static_cast<char>(c)) != std::string_view::npos)
      return LabelRefusal::BadName;
  return LabelRefusal::None;
}

}  // namespace

LabelPlan planLabelUpdate(const Volume& volume, std::string_view label, uint16_t date, uint16_t time) {
  LabelPlan plan;
  const std::vector<uint8_t> name = labelNameBytes(label);
  plan.refusal = checkName(name);
  if (!plan.ok()) return plan;
  if (!canTakeLabel(volume.root)) {
    plan.refusal = LabelRefusal::NoFreeSlot;
    return plan;
  }

  std::vector<uint8_t> root = volume.root;
  const size_t slots = root.size() / dirent::kBytes;
  auto slot = [&](size_t i) { return root.data() + i * dirent::kBytes; };
  auto stamp = [&](uint8_t* e) {
    std::memcpy(e, name.data(), 11);
    // A name whose first byte equals the deleted mark would make the slot read as deleted, so the
    // substitute byte is stored instead.
    if (e[0] == dirent::kDeleted) e[0] = dirent::kE5Stand;
    put16(e + dirent::kTime, time);
    put16(e + dirent::kDate, date);
  };

  const std::vector<DirEntry> entries = rootEntries(volume.root);
  const auto labelAt = std::find_if(entries.begin(), entries.end(),
                                    [](const DirEntry& e) { return e.kind == SlotKind::Label; });
  if (labelAt != entries.end()) {
    stamp(slot(labelAt->slot));
    // The long name in front belongs to the old name.
    for (int i = labelAt->slot - 1; i >= 0 && slotKind(slot(i)) == SlotKind::LongName; --i)
      slot(i)[0] = dirent::kDeleted;
    for (auto it = labelAt + 1; it != entries.end(); ++it)
      if (it->kind == SlotKind::Label) slot(it->slot)[0] = dirent::kDeleted;
  } else {
    size_t free = 0;  // there is one: the directory can take a label
    while (free < slots && slotKind(slot(free)) != SlotKind::End && slotKind(slot(free)) != SlotKind::Deleted)
      ++free;
    // Noted before the slot is overwritten, because the new entry hides what stood there.
    const bool wasEnd = slotKind(slot(free)) == SlotKind::End;
    uint8_t* e = slot(free);
    // Clears what a deleted entry left behind; only the attribute, name, time and date are then
    // filled in.
    std::memset(e, 0, dirent::kBytes);
    e[dirent::kAttr] = attr::kVolume;
    stamp(e);
    // The end marker moves one slot on, whatever lay unused behind it.
    if (wasEnd && free + 1 < slots) slot(free + 1)[0] = dirent::kEndMarker;
  }

  const size_t sector = volume.geometry.bytesPerSector;
  // With 512-byte sectors, a change in slot 20 (byte 640) gives one patch of 512 bytes at the
  // root's offset + 512. Giving a label the same name, time and date may give no patch at all.
  for (size_t at = 0; at < root.size(); at += sector) {
    const size_t n = std::min(sector, root.size() - at);
    if (std::memcmp(root.data() + at, volume.root.data() + at, n) == 0) continue;
    const auto first = root.begin() + static_cast<std::ptrdiff_t>(at);
    plan.rootPatches.push_back(
        {volume.geometry.rootOffset() + at, {first, first + static_cast<std::ptrdiff_t>(n)}});
  }

  const std::vector<uint8_t>& boot = volume.bootSector;
  // The size is tested before the signature is read, and a field that already holds the name gets
  // no patch.
  if (volume.geometry.hasParameterBlock && boot.size() >= kBootSectorBytes &&
      boot[bpb::kSignature] == bpb::kExtendedSignature &&
      !std::equal(name.begin(), name.end(), boot.begin() + bpb::kLabel))
    plan.bootPatch = Patch{bpb::kLabel, name};
  return plan;
}

}  // namespace dk::fat
