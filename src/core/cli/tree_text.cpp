#include "cli/tree_text.h"

#include <cstdio>

#include "cli/cli_text.h"
#include "cli/entry_fields.h"
#include "deep_index/indexed_tree.h"

namespace dk {

std::string serialText(uint32_t serial) {
  char out[16];
  std::snprintf(out, sizeof out, "%04X-%04X", serial >> 16, serial & 0xFFFF);
  return out;
}

namespace {

constexpr uint8_t kDirectory = 0x10;

// 1234567 as "1,234,567".
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string padRight(std::string text, size_t width) {
  // Width in characters, not bytes: UTF-8 continuation bytes take no column.
  size_t columns = 0;
  for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (columns < width) text.append(width - columns, ' ');
  return text;
}

std::string padLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// "1,474,560 bytes, crc32 b897e52c", then the MD5 and the SHA-1 on lines of their own.
std::string digestsText(const hashing::Digests& h) {
  return grouped(h.size) + " bytes, crc32 " + h.crc32Hex() + "\n    md5 " + h.md5Hex() + "\n    sha1 " +
         h.sha1Hex() + "\n";
}

// {"size":..,"crc32":"..","md5":"..","sha1":".."} or null.
std::string digestsJson(const std::optional<hashing::Digests>& h) {
  if (!h) return "null";
  return "{\"size\":" + std::to_string(h->size) + ",\"crc32\":\"" + h->crc32Hex() + "\",\"md5\":\"" +
         h->md5Hex() + "\",\"sha1\":\"" + h->sha1Hex() + "\"}";
}

// The head's lines of the image's digests.
std::string imageDigestsText(const IndexedDiskette& d) {
  if (!d.hashed) {
    size_t kept = 0;
    for (const IndexedEntry& e : d.entries) kept += e.digests ? 1 : 0;
    if (kept == 0) return "  not read with --hash: no digests (scan --update --hash reads them)\n";
    return "  not read with --hash: " + counted(static_cast<long>(kept), "file keeps", "files keep") +
           " the digests of an earlier reading\n";
  }
  std::string out =
      "  image as stored: " + (d.imageDigests ? digestsText(*d.imageDigests) : "could not be read whole\n");
  if (d.sectorDigests) out += "  its sectors: " + digestsText(*d.sectorDigests);
  const size_t unreadable = unreadableFiles(d);
  if (unreadable > 0) out += "  " + counted(static_cast<long>(unreadable), "file", "files") + " not hashed\n";
  return out;
}

}  // namespace

std::string treeText(const std::string& catalog, int record, const IndexedDiskette& d, bool fromIndex,
                     bool hashes) {
  std::string out = catalog + ": " + (d.label.empty() ? "(no label)" : printableHostText(d.label)) +
                    " (record " + std::to_string(record) + ")\n";
  if (fromIndex) {
    std::string source = printableHostText(d.sourcePath);
    if (!d.sourceMember.empty()) source += ":" + printableHostText(d.sourceMember);
    out += "  read from " + source + " on " + d.readAt + "\n  " + (d.form.empty() ? "?" : d.form);
    if (d.serial) out += ", serial " + serialText(*d.serial);
    out += ", " + grouped(d.freeBytes) + " bytes free" + (d.bootable ? ", bootable" : "") + "\n";
    if (!d.notes.empty()) out += "  note: " + printableHostText(d.notes) + "\n";
    if (hashes) out += imageDigestsText(d);
  } else {
    out += "  root entries only: the deep index holds no tree of it (scan --update reads it whole)\n";
  }
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const IndexedEntry& e = d.entries[i];
    const bool dir = (e.attributes & kDirectory) != 0;
    std::string name =
        std::string(size_t{2} * e.depth, ' ') + printableHostText(e.longName.empty() ? e.name : e.longName);
    if (dir) name += '\\';
    std::string line =
        padRight(name, 44) + (dir ? std::string(10, ' ') : padLeft(std::to_string(e.size), 10));
    if (fromIndex) line += "  " + isoDateOfWord(e.date) + " " + clockTimeOfWord(e.time);
    if (hashes && e.digests) line += "  " + e.digests->sha1Hex();
    if (hashes && !e.unreadable.empty()) line += "  not hashed: " + e.unreadable;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string treeJson(const std::string& catalog, int record, const IndexedDiskette& d, bool fromIndex,
                     bool hashes) {
  auto text = [](std::string_view s) { return jsonString(s); };
  auto nullable = [&](const std::string& s) { return s.empty() ? std::string("null") : text(s); };
  std::string out = "{\"catalog\":" + text(catalog) + ",\"record\":" + std::to_string(record) +
                    ",\"label\":" + text(d.label) + ",\"tree\":" + (fromIndex ? "true" : "false");
  if (fromIndex) {
    out += ",\"source\":" + text(d.sourcePath) + ",\"member\":" + nullable(d.sourceMember) +
           ",\"form\":" + nullable(d.form) +
           ",\"serial\":" + (d.serial ? text(serialText(*d.serial)) : "null") +
           ",\"free_bytes\":" + std::to_string(d.freeBytes) +
           ",\"bootable\":" + (d.bootable ? "true" : "false") + ",\"read_at\":" + text(d.readAt) +
           ",\"notes\":" + nullable(d.notes);
    if (hashes)
      out += std::string(",\"hashed\":") + (d.hashed ? "true" : "false") +
             ",\"image\":" + digestsJson(d.imageDigests) + ",\"sectors\":" + digestsJson(d.sectorDigests);
  }
  out += ",\"entries\":[";
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const IndexedEntry& e = d.entries[i];
    const bool dir = (e.attributes & kDirectory) != 0;
    out += std::string(i ? "," : "") + "\n{\"path\":" + text(shortPathOf(d, i)) +
           ",\"long_path\":" + text(longPathOf(d, i)) + ",\"name\":" + text(e.name) +
           ",\"long_name\":" + nullable(e.longName) + ",\"kind\":" + (dir ? "\"directory\"" : "\"file\"") +
           ",\"size\":" + std::to_string(e.size) + ",\"date\":" + nullable(isoDateOfWord(e.date)) +
           ",\"time\":" + nullable(clockTimeOfWord(e.time)) +
           ",\"attributes\":" + std::to_string(e.attributes);
    if (hashes) {
      auto hex = [&](const std::string& h) { return e.digests ? text(h) : std::string("null"); };
      out += ",\"crc32\":" + hex(e.digests ? e.digests->crc32Hex() : "") +
             ",\"md5\":" + hex(e.digests ? e.digests->md5Hex() : "") +
             ",\"sha1\":" + hex(e.digests ? e.digests->sha1Hex() : "") +
             ",\"unreadable\":" + nullable(e.unreadable);
    }
    out += "}";
  }
  return out + (d.entries.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace dk
