#include "platform/screen_buffer.h"

namespace dk {

std::string ScreenBuffer::rowText(int row) const {
  std::string text(kScreenCols, ' ');
  for (int c = 0; c < kScreenCols; ++c) text[c] = static_cast<char>(cells[row - 1][c].ch);
  return text;
}

}  // namespace dk
