#pragma once
// A key as the PC keyboard delivers it: one character code, or code 0 followed
// by a scan code for an extended key. `shift` tells whether the key came with
// Shift held.
#include <cstdint>

namespace dk {

struct PcKey {
  uint8_t code = 0;  // 0 for an extended key
  uint8_t scan = 0;  // scan code of an extended key; 0 otherwise
  bool shift = false;

  bool extended() const { return code == 0; }
  bool operator==(const PcKey&) const = default;
};

// Scan codes of the extended keys the program knows.
namespace scan {
constexpr uint8_t kF1 = 59;
constexpr uint8_t kF10 = 68;
constexpr uint8_t kHome = 71;
constexpr uint8_t kUp = 72;
constexpr uint8_t kPgUp = 73;
constexpr uint8_t kLeft = 75;
constexpr uint8_t kRight = 77;
constexpr uint8_t kEnd = 79;
constexpr uint8_t kDown = 80;
constexpr uint8_t kPgDn = 81;
constexpr uint8_t kIns = 82;
constexpr uint8_t kDel = 83;
constexpr uint8_t kShiftF1 = 84;  // Shift+F1 .. Shift+F10 are 84 .. 93
}  // namespace scan

inline PcKey charKey(uint8_t code, bool shift = false) { return PcKey{code, 0, shift}; }
inline PcKey extKey(uint8_t scanCode, bool shift = false) { return PcKey{0, scanCode, shift}; }

}  // namespace dk
