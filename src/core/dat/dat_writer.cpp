/*
 * Builds the whole DAT as one string, front to back, and separately renames games that share a
 * name. Values reach the output through element() or attribute(), which both pass them to
 * xmlEscaped(), so escaping happens in one place. xmlEscaped() in turn asks xmlCharLength() how
 * many bytes the next character takes and replaces what that function refuses. writeLogiqxDat()
 * writes names as they are and does not call makeGameNamesUnique(), so a caller that wants unique
 * names calls that first.
 */
#include "dat/dat_writer.h"

#include <string_view>
#include <unordered_set>

namespace dk {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence at the start of `s` of a character XML
// allows, or 0.
size_t xmlCharLength(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  if (c < 0x80) return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') ? 1 : 0;
  size_t length = 0;
  uint32_t code = 0;
  // 0xC0 and 0xC1 could only begin overlong forms and bytes above 0xF4 only codes past U+10FFFF,
  // so neither counts as a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  // The least code that needs this many bytes; a smaller one is an overlong form. E0 80 AF decodes
  // to 0x2F, below 0x800, and is refused.
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF) return 0;
  if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return 0;
  return length;
}

// `name` and `indent` go out unescaped, so they must be literals that are legal as they stand.
void element(std::string& out, const char* indent, const char* name, std::string_view text) {
  out += indent;
  out += '<';
  out += name;
  out += '>';
  out += xmlEscaped(text, false);
  out += "</";
  out += name;
  out += ">\n";
}

void attribute(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += xmlEscaped(value, true);
  out += '"';
}

// `text` without the blanks around it, as a reader keeps a description.
std::string_view trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace

std::string xmlEscaped(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const size_t length = xmlCharLength(text);
    // One byte is dropped per replacement, so reading resumes at the very next byte. A cut
    // sequence E2 98 gives two U+FFFD, and a good character after a bad byte is kept.
    if (length == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    const char c = text[0];
    // Comparing the first byte is enough: the lead byte of a longer sequence is at least 0xC2 and
    // equals none of these. A carriage return is escaped in text too, because XML parsers turn a
    // bare one into a line feed.
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"' && attribute)
      out += "&quot;";
    else if (c == '\'' && attribute)
      out += "&apos;";
    else if (c == '\r')
      out += "&#13;";
    else if ((c == '\t' || c == '\n') && attribute)
      out += c == '\t' ? "&#9;" : "&#10;";
    else
      out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

std::string writeLogiqxDat(const DatHeader& header, const std::vector<DatGame>& games) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n";
  element(out, "\t\t", "name", header.name);
  element(out, "\t\t", "description", header.description);
  element(out, "\t\t", "version", header.version);
  element(out, "\t\t", "date", header.date);
  element(out, "\t\t", "author", header.author);
  if (!header.homepage.empty()) element(out, "\t\t", "homepage", header.homepage);
  if (!header.url.empty()) element(out, "\t\t", "url", header.url);
  if (!header.comment.empty()) element(out, "\t\t", "comment", header.comment);
  out += "\t</header>\n";
  for (const DatGame& game : games) {
    out += "\t<game";
    attribute(out, "name", game.name);
    out += ">\n";
    element(out, "\t\t", "description", trimmed(game.description.empty() ? game.name : game.description));
    for (const DatRom& rom : game.roms) {
      out += "\t\t<rom";
      attribute(out, "name", rom.name);
      // Tests presence, not value: a size of 0 is still written as size="0", and the same holds
      // for a CRC of 0.
      if (rom.size) attribute(out, "size", std::to_string(*rom.size));
      if (rom.hashes.crc32) attribute(out, "crc", crc32Hex(*rom.hashes.crc32));
      if (rom.hashes.md5) attribute(out, "md5", toHex(*rom.hashes.md5));
      if (rom.hashes.sha1) attribute(out, "sha1", toHex(*rom.hashes.sha1));
      out += "/>\n";
    }
    out += "\t</game>\n";
  }
  out += "</datafile>\n";
  return out;
}

void makeGameNamesUnique(std::vector<DatGame>& games) {
  // All names are collected before any is changed, so that a new name cannot collide with one a
  // later game already holds.
  std::unordered_set<std::string> taken;
  for (const DatGame& game : games) taken.insert(game.name);
  std::unordered_set<std::string> seen;
  for (DatGame& game : games) {
    // The first game with a name keeps it; the loop below runs for the repeats. It ends because
    // `taken` is finite and `n` keeps growing.
    if (seen.insert(game.name).second) continue;
    for (int n = 2;; ++n) {
      std::string name = game.name + " (" + std::to_string(n) + ")";
      if (taken.count(name) == 0) {
        taken.insert(name);
        seen.insert(name);
        game.name = std::move(name);
        break;
      }
    }
  }
}

}  // namespace dk
