#pragma once
// Text helpers shared by the catalog, the console, the prompt and the
// diskette code: 8-bit PC text, upper case for the ASCII letters only, numbers
// as the program writes and reads them.
#include <cstddef>
#include <string>
#include <string_view>

namespace dk {

// Letters a-z to capitals; every other byte unchanged.
constexpr char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// " 345", "-7", " 0": the decimal digits after one blank or a minus sign.
std::string numberToText(long value);

// Blanks skipped, then the decimal digits up to the first other character; no
// digits gives 0 (a minus sign is not a digit: "   -1" gives 0). Values beyond
// the 16-bit range are held at its end (a garbage count never wraps around).
int textToNumber(std::string_view text);

// Letters a-z to capitals; every other byte unchanged.
std::string upcaseEntry(std::string_view text);

// `text` without its trailing blanks.
std::string trimRight(std::string_view text);

// `text` left-justified in `width` characters: blank-filled, or cut to its first characters.
std::string fitLeft(std::string_view text, size_t width);

}  // namespace dk
