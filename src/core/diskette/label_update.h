#pragma once
// Works out the bytes that give a FAT volume a new volume label: the label
// entry of the root directory renamed, or created in the first free slot, and
// the boot sector's label field kept equal to it where the boot sector has
// one. Pure: the caller writes the patches.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "diskette/fat_volume.h"

namespace dk::fat {

enum class LabelRefusal {
  None,
  Blank,       // eleven blanks
  BadName,     // a byte DOS does not accept in a name, or a leading blank
  NoFreeSlot,  // no label entry and no free root slot
};

struct LabelPlan {
  LabelRefusal refusal = LabelRefusal::None;
  std::vector<Patch> rootPatches;  // whole changed root sectors, to be written first
  std::optional<Patch> bootPatch;  // the 11 bytes at 0x2B, to be written after the root
  bool ok() const { return refusal == LabelRefusal::None; }
};

// The label as its 11 directory bytes: cut or blank-filled to 11, a-z as A-Z.
std::vector<uint8_t> labelNameBytes(std::string_view label);

// Plans giving `volume` the label `label`, stamped with `date` and `time`.
// The label entry is the first slot with the volume bit that is not a
// long-name slot, wherever it stands before the end marker; long-name slots
// directly in front of it are deleted with its old name, and any further label
// slots are deleted so that exactly one label remains. Without a label entry
// one is created in the first free slot (deleted or unused). The boot sector's
// label field is planned only when the boot sector carries the extended
// signature 0x29: on older boot sectors those bytes are boot code.
LabelPlan planLabelUpdate(const Volume& volume, std::string_view label, uint16_t date, uint16_t time);

}  // namespace dk::fat
