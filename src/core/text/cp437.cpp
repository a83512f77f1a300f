#include "text/cp437.h"

#include <array>
#include <cstring>
#include <string_view>

namespace dk::cp437 {
namespace {

// Glyphs of bytes 0-31: byte 0 shows blank like byte 32.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Glyphs of bytes 128-255.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// The closest ASCII to the glyphs of bytes 0-31 and 128-175.
constexpr std::string_view kLowAscii = " oo*****#o#oodd*><|!PS_|^v><L-^v";
static_assert(kLowAscii.size() == 32);
constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--//!<>";  // A0
static_assert(kHighAscii.size() == 48);

// Box drawing, B0-DF: the ASCII stand-in and the alternate-character-set letter.
struct Box {
  char ascii;
  char acs;
};
constexpr std::array<Box, 48> kBox = {{
    {'#', 'a'}, {'#', 'a'}, {'#', 'a'}, {'|', 'x'}, {'+', 'u'}, {'+', 'u'}, {'+', 'u'}, {'+', 'k'},  // B0
    {'+', 'k'}, {'+', 'u'}, {'|', 'x'}, {'+', 'k'}, {'+', 'j'}, {'+', 'j'}, {'+', 'j'}, {'+', 'k'},  //
    {'+', 'm'}, {'+', 'v'}, {'+', 'w'}, {'+', 't'}, {'-', 'q'}, {'+', 'n'}, {'+', 't'}, {'+', 't'},  // C0
    {'+', 'm'}, {'+', 'l'}, {'+', 'v'}, {'+', 'w'}, {'+', 't'}, {'=', 'q'}, {'+', 'n'}, {'+', 'v'},  //
    {'+', 'v'}, {'+', 'w'}, {'+', 'w'}, {'+', 'm'}, {'+', 'm'}, {'+', 'l'}, {'+', 'l'}, {'+', 'n'},  // D0
    {'+', 'n'}, {'+', 'j'}, {'+', 'l'}, {'#', '0'}, {'#', 0},   {'#', 0},   {'#', 0},   {'#', 0},    //
}};

// E0-FF: Greek letters and signs.
constexpr std::string_view kGreekAscii = "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
static_assert(kGreekAscii.size() == 32);

}  // namespace

char acsLetter(uint8_t byte) {
  if (byte >= 0xB0 && byte <= 0xDF) return kBox[byte - 0xB0].acs;
  switch (byte) {
    case 0x9C:
      return '}';  // pound sign
    case 0xE3:
      return '{';  // pi
    case 0xF1:
      return 'g';  // plus-minus
    case 0xF2:
      return 'z';  // greater than or equal
    case 0xF3:
      return 'y';  // less than or equal
    case 0xF8:
      return 'f';  // degree
    case 0xF9:
    case 0xFA:
      return '~';  // bullet
    default:
      return 0;
  }
}

char toAscii(uint8_t byte) {
  if (byte < 32) return kLowAscii[byte];
  if (byte == 127) return '^';
  if (byte < 128) return static_cast<char>(byte);
  if (byte < 0xB0) return kHighAscii[byte - 128];
  if (byte < 0xE0) return kBox[byte - 0xB0].ascii;
  return kGreekAscii[byte - 0xE0];
}

char32_t toUnicode(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

std::optional<uint8_t> fromUnicode(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<uint8_t>(cp);
  if (cp < 128) return std::nullopt;
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == cp) return static_cast<uint8_t>(128 + i);
  }
  return std::nullopt;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace dk::cp437

namespace dk {

namespace {

bool printableAscii(char c) { return static_cast<uint8_t>(c) >= 32 && static_cast<uint8_t>(c) < 127; }

// How many bytes at the start are printable ASCII, which is UTF-8 already:
// eight at a time while a whole word of them is (no byte with its high bit,
// none below 0x20, none 0x7F), then byte by byte.
size_t plainPrefix(std::string_view bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  size_t plain = 0;
  for (; plain + 8 <= bytes.size(); plain += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + plain, sizeof word);
    const uint64_t below20 = (word - 0x20 * kOnes) & ~word & kHighs;
    const uint64_t deletes = word ^ (0x7F * kOnes);
    const uint64_t is7F = (deletes - kOnes) & ~deletes & kHighs;
    if (((word & kHighs) | below20 | is7F) != 0) break;
  }
  while (plain < bytes.size() && printableAscii(bytes[plain])) ++plain;
  return plain;
}

void appendUtf8FromCp437(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    if (printableAscii(c))
      out += c;
    else
      cp437::appendUtf8(out, cp437::toUnicode(static_cast<uint8_t>(c)));
  }
}

}  // namespace

std::string utf8FromCp437(std::string_view bytes) {
  // The printable ASCII at the start (most often all of it) is copied at once.
  const size_t plain = plainPrefix(bytes);
  std::string out(bytes.substr(0, plain));
  if (plain == bytes.size()) return out;
  out.reserve(bytes.size() + 16);
  appendUtf8FromCp437(out, bytes.substr(plain));
  return out;
}

std::string_view utf8ViewOfCp437(std::string_view bytes, std::string& buffer) {
  const size_t plain = plainPrefix(bytes);
  if (plain == bytes.size()) return bytes;
  buffer.assign(bytes.substr(0, plain));
  appendUtf8FromCp437(buffer, bytes.substr(plain));
  return buffer;
}

}  // namespace dk
