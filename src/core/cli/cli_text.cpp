#include "cli/cli_text.h"

#include <cstdint>
#include <cstring>

#include "text/cp437.h"

namespace dk {

bool cp437FromUtf8(std::string_view utf8, std::string& out) {
  out.clear();
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || i + length > utf8.size()) return false;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    i += length;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    const std::optional<uint8_t> b = cp437::fromUnicode(cp);
    if (!b) return false;
    out += static_cast<char>(*b);
  }
  return true;
}

std::string printableHostText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
    static constexpr char kHex[] = "0123456789abcdef";
    if (!whole) {
      out += '?';
      ++i;
    } else if (length == 1) {
      if (lead < 32 || lead == 127) {
        out += "\\x";
        out += kHex[lead >> 4];
        out += kHex[lead & 15];
      } else {
        out += static_cast<char>(lead);
      }
      ++i;
    } else if (lead == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {  // U+0080-U+009F
      const auto low = static_cast<uint8_t>(text[i + 1]);
      out += "\\u00";
      out += kHex[low >> 4];
      out += kHex[low & 15];
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string counted(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string countedText(std::string_view digits, std::string_view one, std::string_view many) {
  return std::string(digits) + " " + std::string(digits == "1" ? one : many);
}

}  // namespace dk
