#pragma once
// Text of the batch commands' output: catalog bytes (CP437) as UTF-8, host
// names made safe to show, and typed text brought into the catalog's bytes.
#include <string>
#include <string_view>

#include "text/cp437.h"  // utf8FromCp437, utf8ViewOfCp437

namespace dk {

// Typed UTF-8 text in the catalog's bytes: ASCII as itself, other characters
// as the CP437 byte whose glyph they are. False when a character has none, or
// the text is not UTF-8.
bool cp437FromUtf8(std::string_view utf8, std::string& out);

// A count and what it counts, in the singular for one: "1 diskette",
// "2 diskettes"; "1 entry", "0 entries".
std::string counted(long n, std::string_view one, std::string_view many);
// The same for a count already in digits, as a record's field holds it ("1", "1200").
std::string countedText(std::string_view digits, std::string_view one, std::string_view many);

// Text from outside (a host path or name, a process name, an argument the
// user gave) for a message on a terminal: control characters escaped (bytes
// below 32 and 127 as "\x1b", the C1 controls U+0080-U+009F as "\u009b") and
// bytes that are not UTF-8 as "?", so that it cannot move the cursor, change
// the terminal's state, end a line early or spoil UTF-8 output. Text that
// went through it once comes back unchanged.
std::string printableHostText(std::string_view text);

}  // namespace dk
