#pragma once
// Long file names as later versions of DOS and Windows keep them: a run of
// 32-byte long-name slots standing in front of the 8.3 entry they belong to,
// the last piece first. Each slot holds 13 UTF-16 units, its place in the run
// (1 to 20; 0x40 marks the first slot stored) and the checksum of the 8.3
// name. A run that is out of order, incomplete or whose checksum does not
// match its entry gives no long name: the 8.3 name stands. The slots' layout
// is what every diskette with long names holds: do not change it.
#include <cstdint>
#include <span>
#include <string>

namespace dk::fat {

namespace lfn {
constexpr size_t kOrder = 0;          // u8: place in the run, kLastFlag on the first slot stored
constexpr uint8_t kLastFlag = 0x40;   // this slot holds the last piece of the name
constexpr uint8_t kOrderMask = 0x1F;  // the place itself
constexpr size_t kChecksum = 13;      // u8: checksum of the 8.3 name
constexpr size_t kUnitsPerSlot = 13;  // UTF-16 units in one slot
constexpr size_t kMaxSlots = 20;      // 20 * 13 = 260 units, more than the 255 a name may have
}  // namespace lfn

// The checksum that long-name slots carry of the 11 name bytes of their entry,
// as stored in the directory (a leading 0x05 is not turned back into 0xE5).
uint8_t shortNameChecksum(std::span<const uint8_t, 11> name);

// UTF-16 units as UTF-8. A lone or misplaced surrogate becomes U+FFFD, the
// replacement character, so that the text is always valid UTF-8.
std::string utf16ToUtf8(std::span<const uint16_t> units);

// Gathers long-name slots in directory order and gives the long name of the
// 8.3 entry that follows them.
class LongNameAssembler {
 public:
  // Takes one long-name slot (32 bytes).
  void addSlot(const uint8_t* slot);
  // The long name, in UTF-8, that the slots taken since the last entry give
  // the 8.3 entry `entry` (32 bytes); "" when they give none. Forgets the slots.
  std::string takeFor(const uint8_t* entry);
  // Forgets the slots taken (a deleted entry, a label, the end of a directory).
  void reset();

 private:
  uint16_t units_[lfn::kMaxSlots * lfn::kUnitsPerSlot] = {};
  size_t slots_ = 0;     // slots in the run, from the first slot stored; 0: no run
  size_t expected_ = 0;  // the place of the next slot; 0: the run is complete
  uint8_t checksum_ = 0;
  bool broken_ = false;  // a slot out of order or with another checksum came
};

}  // namespace dk::fat
