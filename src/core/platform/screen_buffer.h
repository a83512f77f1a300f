#pragma once
// The 80x25 PC text screen held in memory: per cell one CP437 byte and one
// attribute byte, plus the cursor. The console code above writes into it; a
// platform presenter only shows it.
#include <array>
#include <cstdint>
#include <string>

namespace dk {

constexpr int kScreenRows = 25;
constexpr int kScreenCols = 80;

// PC text attributes: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
namespace attr {
constexpr uint8_t kNormal = 0x07;   // 7 on 0
constexpr uint8_t kReverse = 0x70;  // 0 on 7
constexpr uint8_t kField = 0x01;    // 1 on 0
constexpr uint8_t kCursor = 0x81;   // 17 on 0: field video, blinking
}  // namespace attr

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = attr::kNormal;
  bool operator==(const Cell&) const = default;
};

struct ScreenBuffer {
  std::array<std::array<Cell, kScreenCols>, kScreenRows> cells{};
  int cursorRow = 1;     // 1-25
  int cursorColumn = 1;  // 1-80
  bool cursorVisible = true;

  Cell& at(int row, int column) { return cells[row - 1][column - 1]; }
  const Cell& at(int row, int column) const { return cells[row - 1][column - 1]; }
  // The bytes of one row (1-25), all 80 of them.
  std::string rowText(int row) const;
};

}  // namespace dk
