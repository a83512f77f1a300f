/*
 * Formats one diskette's tree, either as an indented listing for people or as a JSON object for
 * programs. Both forms take the entries in the order they are stored and do not sort them, so a
 * directory's contents follow it only if the tree was stored that way. A tree made from root
 * records has no source, form, serial or dates, and fromIndex tells both writers to leave those
 * out.
 */
#include "cli/tree_text.h"

#include <cstdio>

#include "cli/cli_text.h"
#include "cli/entry_fields.h"
#include "deep_index/indexed_tree.h"

namespace dk {

std::string serialText(uint32_t serial) {
  char out[16];
  // The high 16 bits come first, each half padded to four digits, so 0x1234ABCD gives 1234-ABCD;
  // that is nine characters and fits the buffer.
  std::snprintf(out, sizeof out, "%04X-%04X", serial >> 16, serial & 0xFFFF);
  return out;
}

namespace {

// Tested as a mask, since a directory may carry other attribute bits as well.
constexpr uint8_t kDirectory = 0x10;

// 1234567 as "1,234,567".
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: with seven
    // digits, before positions 1 and 4. The test on i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string padRight(std::string text, size_t width) {
  // Width in characters, not bytes: UTF-8 continuation bytes take no column.
  size_t columns = 0;
  for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // A longer text is returned uncut, so a long name pushes its size to the right and is never
  // shortened.
  if (columns < width) text.append(width - columns, ' ');
  return text;
}

// Counts bytes as columns, which holds for the plain digits it is given here.
std::string padLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace

std::string treeText(const std::string& catalog, int record, const IndexedDiskette& d, bool fromIndex) {
  std::string out = catalog + ": " + (d.label.empty() ? "(no label)" : printableHostText(d.label)) +
                    " (record " + std::to_string(record) + ")\n";
  if (fromIndex) {
    std::string source = printableHostText(d.sourcePath);
    if (!d.sourceMember.empty()) source += ":" + printableHostText(d.sourceMember);
    out += "  read from " + source + " on " + d.readAt + "\n  " + (d.form.empty() ? "?" : d.form);
    // Presence is tested and not the value, so a serial number of zero is still shown.
    if (d.serial) out += ", serial " + serialText(*d.serial);
    out += ", " + grouped(d.freeBytes) + " bytes free" + (d.bootable ? ", bootable" : "") + "\n";
    if (!d.notes.empty()) out += "  note: " + printableHostText(d.notes) + "\n";
  } else {
    out += "  root entries only: the deep index holds no tree of it (scan --update reads it whole)\n";
  }
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const IndexedEntry& e = d.entries[i];
    const bool dir = (e.attributes & kDirectory) != 0;
    std::string name =
        std::string(size_t{2} * e.depth, ' ') + printableHostText(e.longName.empty() ? e.name : e.longName);
    if (dir) name += '\\';
    // A directory gets blanks in place of a size so that the dates stay aligned; blanks left at
    // the end of a line are removed below.
    std::string line =
        padRight(name, 44) + (dir ? std::string(10, ' ') : padLeft(std::to_string(e.size), 10));
    if (fromIndex) line += "  " + isoDateOfWord(e.date) + " " + clockTimeOfWord(e.time);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string treeJson(const std::string& catalog, int record, const IndexedDiskette& d, bool fromIndex) {
  auto text = [](std::string_view s) { return jsonString(s); };
  // An empty string becomes null here, while the label, source and entry name go through text and
  // stay strings even when empty.
  auto nullable = [&](const std::string& s) { return s.empty() ? std::string("null") : text(s); };
  std::string out = "{\"catalog\":" + text(catalog) + ",\"record\":" + std::to_string(record) +
                    ",\"label\":" + text(d.label) + ",\"tree\":" + (fromIndex ? "true" : "false");
  // Without an index tree these keys are absent altogether and not null; a reader should look at
  // tree first.
  if (fromIndex) {
    out += ",\"source\":" + text(d.sourcePath) + ",\"member\":" + nullable(d.sourceMember) +
           ",\"form\":" + nullable(d.form) +
           ",\"serial\":" + (d.serial ? text(serialText(*d.serial)) : "null") +
           ",\"free_bytes\":" + std::to_string(d.freeBytes) +
           ",\"bootable\":" + (d.bootable ? "true" : "false") + ",\"read_at\":" + text(d.readAt) +
           ",\"notes\":" + nullable(d.notes);
  }
  out += ",\"entries\":[";
  for (size_t i = 0; i < d.entries.size(); ++i) {
    const IndexedEntry& e = d.entries[i];
    const bool dir = (e.attributes & kDirectory) != 0;
    // The paths need the whole diskette and a position, since an entry holds only its own name and
    // the place of its parent.
    out += std::string(i ? "," : "") + "\n{\"path\":" + text(shortPathOf(d, i)) +
           ",\"long_path\":" + text(longPathOf(d, i)) + ",\"name\":" + text(e.name) +
           ",\"long_name\":" + nullable(e.longName) + ",\"kind\":" + (dir ? "\"directory\"" : "\"file\"") +
           ",\"size\":" + std::to_string(e.size) + ",\"date\":" + nullable(isoDateOfWord(e.date)) +
           ",\"time\":" + nullable(clockTimeOfWord(e.time)) +
           ",\"attributes\":" + std::to_string(e.attributes) + "}";
  }
  // An empty list closes on the same line as its bracket; otherwise the bracket gets a line of its
  // own after the last entry.
  return out + (d.entries.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace dk
