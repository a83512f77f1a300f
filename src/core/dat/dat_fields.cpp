/*
 * Turns the text of DAT fields into checked values. setRomField is called once per field as a rom
 * is read, and checkRom and checkGame once the whole block is in, since fields may come in any
 * order. Bad values end in fail with the line and a shortened copy of the text.
 */
#include "dat/dat_fields.h"

#include <utility>

#include "dat/dat_input.h"

namespace dk::dat_detail {

namespace {

// What the messages show of a value: at most 40 bytes, controls as '?'.
std::string shown(std::string_view value) {
  std::string out;
  for (const char c : value.substr(0, 40)) out += static_cast<unsigned char>(c) < 32 ? '?' : c;
  if (value.size() > 40) out += "...";
  return "\"" + out + "\"";
}

uint64_t parseSize(std::string_view value, int line) {
  uint64_t size = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') fail(line, "size " + shown(value) + " is not a number of bytes");
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the sum cannot wrap. At 1844674407370955161 a next digit of 5
    // gives exactly UINT64_MAX and passes; a 6 fails.
    if (size > (UINT64_MAX - digit) / 10) fail(line, "size " + shown(value) + " is too large");
    size = size * 10 + digit;
  }
  return size;
}

template <typename T>
T digestOrFail(std::optional<T> digest, std::string_view key, std::string_view value, int line, int digits) {
  if (!digest)
    fail(line, std::string(key) + " " + shown(value) + " is not " + std::to_string(digits) + " hex digits");
  // Relies on fail not returning, as the optional is empty in that case.
  return *digest;
}

}  // namespace

std::string trimmed(std::string value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t end = value.size();
  while (end > 0 && blank(value[end - 1])) --end;
  size_t begin = 0;
  while (begin < end && blank(value[begin])) ++begin;
  return value.substr(begin, end - begin);
}

void setRomField(DatRom& rom, std::string_view key, std::string value, int line) {
  // The name is kept as written, blanks included; the other fields are trimmed first.
  if (key == "name") {
    rom.name = std::move(value);
    return;
  }
  value = trimmed(std::move(value));
  if (key != "size" && key != "crc" && key != "md5" && key != "sha1") return;
  // Leaves the field as it was, so an empty size is caught later by checkRom, while a missing
  // digest is accepted.
  if (value.empty()) return;
  if (key == "size")
    rom.size = parseSize(value, line);
  else if (key == "crc")
    rom.hashes.crc32 = digestOrFail(parseCrc32(value), key, value, line, 8);
  else if (key == "md5")
    rom.hashes.md5 = digestOrFail(parseMd5(value), key, value, line, 32);
  else
    rom.hashes.sha1 = digestOrFail(parseSha1(value), key, value, line, 40);
}

void checkRom(const DatRom& rom, int line) {
  if (rom.name.empty()) fail(line, "a rom without a name");
  if (!rom.size) fail(line, "rom " + shown(rom.name) + " has no size");
}

void checkGame(const DatGame& game, int line) {
  if (game.name.empty()) fail(line, "a game without a name");
}

std::string* headerField(DatHeader& header, std::string_view key) {
  if (key == "name") return &header.name;
  if (key == "description") return &header.description;
  if (key == "version") return &header.version;
  if (key == "date") return &header.date;
  if (key == "author") return &header.author;
  if (key == "homepage") return &header.homepage;
  if (key == "url") return &header.url;
  if (key == "comment") return &header.comment;
  return nullptr;
}

}  // namespace dk::dat_detail
