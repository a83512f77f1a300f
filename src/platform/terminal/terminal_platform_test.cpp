#include "platform/terminal/terminal_platform.h"

#include <gtest/gtest.h>

namespace dk {
namespace {

TEST(TerminalLook, ShowsThePcAttributes) {
  struct Case {
    uint8_t attribute;
    bool colour;
    CellLook look;
  };
  const Case cases[] = {
      {attr::kNormal, true, {}},
      {attr::kNormal, false, {}},
      {attr::kReverse, true, {-1, -1, false, false, true, false}},
      {attr::kReverse, false, {-1, -1, false, false, true, false}},
      {attr::kField, true, {1, -1, false, false, false, false}},
      {attr::kField, false, {-1, -1, false, true, false, false}},  // underlined without colour
      {attr::kCursor, true, {1, -1, false, false, true, true}},
      {attr::kCursor, false, {-1, -1, false, true, true, true}},
      {0x0F, true, {-1, -1, true, false, false, false}},  // bright white
      {0x1E, true, {6, 1, true, false, false, false}},    // yellow on blue
      {0x1E, false, {-1, -1, true, false, true, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookOf(c.attribute, c.colour), c.look)
        << "attribute " << int(c.attribute) << (c.colour ? " in colour" : " without colour");
  }
}

}  // namespace
}  // namespace dk
