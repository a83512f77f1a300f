#include "platform/screen_buffer.h"

#include <gtest/gtest.h>

namespace dk {

TEST(ScreenBuffer, StartsBlankInNormalVideoWithRowsOfEightyBytes) {
  ScreenBuffer s;
  EXPECT_EQ(s.rowText(1), std::string(80, ' '));
  EXPECT_EQ(s.at(25, 80).attr, attr::kNormal);
  s.at(25, 80).ch = 'X';
  EXPECT_EQ(s.rowText(25).back(), 'X');
}

}  // namespace dk
