/*
 * Rebuilds a long name from directory slots and converts it to UTF-8. Slots go in through addSlot,
 * which puts each piece at its final position and marks the run broken at the first mismatch.
 * takeFor then checks the finished run against the short entry and clears the state, so slots must
 * be added in directory order, directly before their entry.
 */
#include "diskette/long_name.h"

#include "diskette/fat_layout.h"

namespace dk::fat {

namespace {

// Where a slot's 13 units stand: five at 1, six at 14, two at 28.
constexpr size_t kUnitOffsets[lfn::kUnitsPerSlot] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

constexpr uint32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool highSurrogate(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool lowSurrogate(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

uint8_t shortNameChecksum(std::span<const uint8_t, 11> name) {
  uint8_t sum = 0;
  // Rotates the sum right by one bit, then adds the byte modulo 256: 0x41 followed by 0x42 gives
  // 0xA0 + 0x42 = 0xE2.
  for (uint8_t c : name) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + c);
  return sum;
}

std::string utf16ToUtf8(std::span<const uint16_t> units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t u = units[i];
    if (highSurrogate(u) && i + 1 < units.size() && lowSurrogate(units[i + 1])) {
      // Each half carries ten bits: 0xD83D and 0xDCBE give 0x10000 + (0x3D << 10 | 0xBE) =
      // 0x1F4BE. The second unit is skipped as used.
      appendUtf8(out, 0x10000 + ((static_cast<uint32_t>(u - 0xD800) << 10) | (units[i + 1] - 0xDC00u)));
      ++i;
    } else if (highSurrogate(u) || lowSurrogate(u)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

void LongNameAssembler::reset() {
  slots_ = 0;
  expected_ = 0;
  broken_ = false;
}

void LongNameAssembler::addSlot(const uint8_t* slot) {
  const uint8_t order = slot[lfn::kOrder];
  const size_t place = order & lfn::kOrderMask;
  if (order & lfn::kLastFlag) {
    // The first slot stored starts a run, whatever came before it.
    reset();
    // The mask lets places up to 31 through, but units_ has room for 20 slots, so this check keeps
    // the writes below in bounds.
    if (place == 0 || place > lfn::kMaxSlots) {
      broken_ = true;
      slots_ = 1;
      return;
    }
    slots_ = place;
    checksum_ = slot[lfn::kChecksum];
  } else if (slots_ == 0 || broken_ || place == 0 || place != expected_ ||
             slot[lfn::kChecksum] != checksum_) {
    // A piece without the start of its run, one out of place, or one past
    // the run's end (place 0 once the run is complete).
    broken_ = true;
    if (slots_ == 0) slots_ = 1;
    return;
  }
  // Pieces come last first, so place 2 fills units 13 to 25 before place 1 fills 0 to 12.
  uint16_t* to = units_ + (place - 1) * lfn::kUnitsPerSlot;
  for (size_t k = 0; k < lfn::kUnitsPerSlot; ++k) to[k] = get16(slot + kUnitOffsets[k]);
  expected_ = place - 1;
}

std::string LongNameAssembler::takeFor(const uint8_t* entry) {
  std::string name;
  if (slots_ != 0 && !broken_ && expected_ == 0 &&
      shortNameChecksum(std::span<const uint8_t, 11>(entry + dirent::kName, 11)) == checksum_) {
    // A name that fills its last slot has no terminator, so the run's size is the other limit: 21
    // units in two slots stop at the zero in unit 21 of 26.
    size_t length = 0;
    const size_t total = slots_ * lfn::kUnitsPerSlot;
    while (length < total && units_[length] != 0x0000 && units_[length] != 0xFFFF) ++length;
    name = utf16ToUtf8(std::span<const uint16_t>(units_, length));
  }
  // Done even when no name came out, so that these slots cannot attach to a later entry.
  reset();
  return name;
}

}  // namespace dk::fat
