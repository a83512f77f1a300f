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

TEST(TerminalTitle, KeepsOnlyWhatCannotEndTheTitleSequence) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"A: disk07.img", "A: disk07.img"},
      {"caf\xc3\xa9 \xe2\x95\x90", "caf\xc3\xa9 \xe2\x95\x90"},
      {"a\x07"
       "b\x1b\\c",
       "a?b?\\c"},
      {"x\x7f", "x?"},
      {"\xc2\x9c", "??"},                        // U+009C, the string terminator
      {"\x9c", "?"},                             // the same as one byte
      {"\xe2\x95", "??"},                        // cut short
      {"\xc0\x80", "??"},                        // over-long encoding
      {"\xed\xa0\x80", "???"},                   // a surrogate
      {"\xf0\x9f\x92\xbe", "\xf0\x9f\x92\xbe"},  // a floppy disk
  };
  for (const Case& c : cases) {
    EXPECT_EQ(titleText(c.in), c.out) << "title " << ::testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace dk
