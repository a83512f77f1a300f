#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace dk::cp437 {
namespace {

TEST(Cp437, ShowsKnownGlyphs) {
  struct Point {
    uint8_t byte;
    char32_t cp;
  };
  const Point points[] = {
      {0, 0x20},     {1, 0x263A},   {13, 0x266A},  {31, 0x25BC},  {32, 0x20},    {'A', 'A'},
      {126, '~'},    {127, 0x2302}, {128, 0x00C7}, {176, 0x2591}, {179, 0x2502}, {205, 0x2550},
      {219, 0x2588}, {225, 0x00DF}, {249, 0x2219}, {250, 0x00B7}, {254, 0x25A0}, {255, 0x00A0},
  };
  for (const Point& p : points) {
    EXPECT_EQ(toUnicode(p.byte), p.cp) << "byte " << int(p.byte);
  }
}

TEST(Cp437, TurnsEveryUpperByteBackToItself) {
  std::set<char32_t> seen;
  for (int b = 128; b < 256; ++b) {
    char32_t cp = toUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " shares its glyph";
    EXPECT_EQ(fromUnicode(cp), std::optional<uint8_t>(b)) << "byte " << b;
  }
  EXPECT_EQ(fromUnicode('a'), std::optional<uint8_t>('a'));
  EXPECT_EQ(fromUnicode(0x263A), std::nullopt);  // the glyph of a control byte
  EXPECT_EQ(fromUnicode('\n'), std::nullopt);
  EXPECT_EQ(fromUnicode(0x20AC), std::nullopt);  // euro sign
}

TEST(Cp437, WritesUtf8) {
  std::string s;
  appendUtf8(s, 'A');
  appendUtf8(s, 0xE9);
  appendUtf8(s, 0x2550);
  appendUtf8(s, 0x1F600);
  EXPECT_EQ(s, "A\xc3\xa9\xe2\x95\x90\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace dk::cp437
