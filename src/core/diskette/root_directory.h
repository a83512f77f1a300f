#pragma once
// The entries of a root directory as they stand, in directory order.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dk::fat {

enum class SlotKind {
  End,       // first byte 0: this slot and all later ones are unused
  Deleted,   // first byte 0xE5
  LongName,  // a piece of a long name (attribute bits 0x0F)
  Label,     // the volume bit without the long-name pattern
  Entry,     // a file or a subdirectory
};

struct DirEntry {
  int slot = 0;  // position in the root directory, from 0
  SlotKind kind = SlotKind::Entry;
  std::array<uint8_t, 11> name{};  // 8 name + 3 extension bytes, a leading 0x05 turned back into 0xE5
  uint8_t attributes = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint16_t cluster = 0;
  uint32_t size = 0;
};

// The kind of the 32-byte entry at `e`.
SlotKind slotKind(const uint8_t* e);

// Every slot before the end marker (or every slot when there is none), deleted
// and long-name slots included; a trailing partial entry is ignored.
std::vector<DirEntry> rootEntries(std::span<const uint8_t> root);

// The volume-label entry: the first label slot before the end marker. Later
// label slots (a damaged directory) are not the label.
std::optional<DirEntry> findLabel(std::span<const uint8_t> root);

// Whether a volume label can be written into the root directory: it holds a
// label entry to rename, or a free slot (the end marker's or a deleted one).
bool canTakeLabel(std::span<const uint8_t> root);

}  // namespace dk::fat
