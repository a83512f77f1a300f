#include "text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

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

// For a terminal that is not UTF-8: every byte becomes printable ASCII or an
// alternate-character-set letter, so no byte from 0x80 up is ever sent.
TEST(Cp437, DrawsEveryByteInAscii) {
  for (int b = 0; b < 256; ++b) {
    char a = toAscii(static_cast<uint8_t>(b));
    EXPECT_TRUE(a >= 32 && a < 127) << "byte " << b << " gives " << int(a);
    char letter = acsLetter(static_cast<uint8_t>(b));
    EXPECT_TRUE(letter == 0 ||
                std::string_view("`afgjklmnopqrstuvwxyz{|}~0").find(letter) != std::string_view::npos)
        << "byte " << b << " gives the letter " << int(letter);
  }
  for (int b = 32; b < 127; ++b) EXPECT_EQ(toAscii(static_cast<uint8_t>(b)), b);
}

TEST(Cp437, DrawsLinesThroughTheAlternateSetAndTheRestAsTheNearestAscii) {
  struct Point {
    uint8_t byte;
    char ascii, acs;
  };
  const Point points[] = {
      {205, '=', 'q'}, {196, '-', 'q'}, {186, '|', 'x'}, {179, '|', 'x'}, {201, '+', 'l'}, {187, '+', 'k'},
      {200, '+', 'm'}, {188, '+', 'j'}, {218, '+', 'l'}, {191, '+', 'k'}, {192, '+', 'm'}, {217, '+', 'j'},
      {204, '+', 't'}, {185, '+', 'u'}, {203, '+', 'w'}, {202, '+', 'v'}, {206, '+', 'n'}, {197, '+', 'n'},
      {176, '#', 'a'}, {219, '#', '0'}, {220, '#', 0},   {248, 'o', 'f'}, {241, '+', 'g'}, {130, 'e', 0},
      {154, 'U', 0},   {225, 'B', 0},   {171, '/', 0},   {1, 'o', 0},     {16, '>', 0},    {0, ' ', 0},
      {127, '^', 0},   {255, ' ', 0},   {'A', 'A', 0},
  };
  for (const Point& p : points) {
    EXPECT_EQ(toAscii(p.byte), p.ascii) << "byte " << int(p.byte);
    EXPECT_EQ(acsLetter(p.byte), p.acs) << "byte " << int(p.byte);
  }
}

}  // namespace
}  // namespace dk::cp437
