#pragma once
// The PC character set (code page 437) and Unicode: every one of the 256 bytes
// as the glyph the PC screen shows for it, and the way back for typed input.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dk::cp437 {

// The Unicode code point of the glyph shown for `byte`. Bytes 1-31 and 127 are
// their PC glyphs (1 is a smiling face, 127 a house); 0 and 32 show as a blank.
char32_t toUnicode(uint8_t byte);

// The byte whose glyph is `cp`, for characters typed at the keyboard. ASCII
// 32-126 map to themselves; other characters only to bytes 128-255 (the glyphs
// of the control bytes are never produced, so typed text cannot become a
// control key). Nothing for a character the PC set does not have.
std::optional<uint8_t> fromUnicode(char32_t cp);

// For a terminal that is not UTF-8: the letter of the VT100 alternate character
// set that draws `byte` (the box-drawing characters, shades and the full block,
// and a few signs such as the degree and plus-minus), or 0 when it has none.
// Double lines are drawn as the single lines the set has.
char acsLetter(uint8_t byte);

// The closest printable ASCII character (32-126) to the glyph of `byte`: box
// drawing as - | = +, accented letters as their base letter, signs as the
// nearest sign. ASCII 32-126 map to themselves.
char toAscii(uint8_t byte);

// `cp` appended to `out` as UTF-8. Requires: cp is a Unicode scalar value.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace dk::cp437

namespace dk {

// Every byte as the glyph the PC screen shows for it, in UTF-8: 205 is "═",
// bytes 1-31 their PC glyphs, NUL a blank. No control character survives.
std::string utf8FromCp437(std::string_view bytes);
// The same text without a copy when it is all printable ASCII (`bytes`
// itself); otherwise made in `buffer`, which the view then points into.
std::string_view utf8ViewOfCp437(std::string_view bytes, std::string& buffer);

}  // namespace dk
