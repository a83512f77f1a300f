#include "cli/html_export.h"

#include "cli/cli_text.h"
#include "cli/entry_fields.h"
#include "cli/found_rows.h"
#include "cli/html_page_parts.h"
#include "deep_index/indexed_tree.h"
#include "text/text.h"

namespace dk {

namespace {

// A stored field as the page shows it: trailing blanks dropped, CP437 as Unicode, escaped.
std::string cell(const CatalogRecord& r, Field f) { return htmlEscaped(utf8FromCp437(trimRight(r.view(f)))); }

std::string number(std::string_view text) {
  const std::string t = trimRight(text);
  const size_t first = t.find_first_not_of(' ');
  return first == std::string::npos ? "" : htmlEscaped(t.substr(first));
}

std::string userCells(const CatalogRecord& r) {
  return "<td class=\"c\">" + cell(r, field::categoryCode) + "</td><td class=\"s\">" +
         cell(r, field::description) + "</td><td class=\"p\">" + cell(r, field::partOf) +
         "</td><td class=\"o\">" + cell(r, field::origin) + "</td>";
}

// `<tr class="f" data-r="12"`, with the class and title of an entry marked for erasure where it is one.
std::string rowStart(const char* kind, const CatalogRecord& r, int number) {
  const bool marked = r.bytes[field::markFlag.offset] == 'D';
  return "<tr class=\"" + std::string(kind) + (marked ? " marked\" title=\"marked for erasure\"" : "\"") +
         " data-r=\"" + std::to_string(number) + "\"";
}

constexpr uint8_t kDirectory = 0x10;
constexpr int kColumns = 13;  // name, ext, size, date, time, the four user fields, long name, three digests

std::string digestCells(const std::optional<hashing::Digests>& d) {
  return "<td class=\"g\">" + (d ? d->crc32Hex() : "") + "</td><td class=\"g\">" + (d ? d->md5Hex() : "") +
         "</td><td class=\"g\">" + (d ? d->sha1Hex() : "") + "</td>";
}

const std::string kNoUserCells =
    "<td class=\"c\"></td><td class=\"s\"></td><td class=\"p\"></td><td class=\"o\"></td>";

// The size cell: the true size, or the record's six digits, marked where they may hide a larger size.
std::string sizeCell(const CatalogRecord* r, const IndexedEntry* e) {
  if (e != nullptr) return "<td class=\"z\">" + std::to_string(e->size) + "</td>";
  const std::string_view digits = r->view(field::sizeText);
  if (digits[0] == ' ') return "<td class=\"z\">" + number(digits) + "</td>";
  return "<td class=\"z cut\" title=\"the catalog keeps six digits: the size may be larger\">\xe2\x80\xa6" +
         number(digits) + "</td>";
}

// A file or directory row: a catalog record, joined with its tree entry
// when the tree holds it, or a tree entry alone.
std::string fileRow(const CatalogEntry& ce) {
  const IndexedEntry* e = ce.inTree ? &ce.inTree->entry : nullptr;
  std::string row;
  if (ce.record != nullptr) {
    const CatalogRecord& r = ce.record->record;
    row = rowStart("f", r, ce.record->number) + " data-e=\"" +
          htmlEscaped(utf8FromCp437(r.view(field::entryName))) + "\"";
  } else {
    row = "<tr class=\"f\" data-p=\"" + htmlEscaped(ce.inTree->path) + "\"";
  }
  if (e != nullptr) {
    row += " data-n=\"" + htmlEscaped(e->name) + "\"";
    if (!e->longName.empty()) row += " data-l=\"" + htmlEscaped(e->longName) + "\"";
  }
  row += ">";
  if (ce.record != nullptr) {
    const CatalogRecord& r = ce.record->record;
    row += "<td class=\"n\">" + cell(r, field::fileName) + "</td><td class=\"x\">" + cell(r, field::fileExt) +
           "</td>" + sizeCell(&r, e) + "<td class=\"t\">" + htmlEscaped(isoDateOf(r.view(field::dateText))) +
           "</td><td class=\"h\">" + htmlEscaped(clockTimeOf(r.view(field::timeText))) + "</td>" +
           userCells(r);
  } else {
    const size_t dot = e->name.find('.');
    const bool dir = (e->attributes & kDirectory) != 0;
    row += "<td class=\"n\">" + htmlEscaped(e->name.substr(0, dot)) + "</td><td class=\"x\">" +
           (dir                        ? std::string("...")
            : dot == std::string::npos ? ""
                                       : htmlEscaped(e->name.substr(dot + 1))) +
           "</td>" + sizeCell(nullptr, e) + "<td class=\"t\">" + htmlEscaped(isoDateOfWord(e->date)) +
           "</td><td class=\"h\">" + htmlEscaped(clockTimeOfWord(e->time)) + "</td>" + kNoUserCells;
  }
  row += "<td class=\"l\">" + (e != nullptr && !e->longName.empty() ? htmlEscaped(e->longName) : "") +
         "</td>" + digestCells(e != nullptr ? e->digests : std::nullopt) + "</tr>\n";
  return row;
}

std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Where and how a diskette was read, as its heading row says it.
std::string sourceText(const IndexedDiskette& d) {
  std::string text = "read from " + d.sourcePath + (d.sourceMember.empty() ? "" : ":" + d.sourceMember);
  if (!d.form.empty()) text += ", " + d.form;
  if (d.serial) text += ", serial " + volumeSerialText(*d.serial);
  text += ", " + grouped(d.freeBytes) + " bytes free";
  if (d.sectorDigests)
    text += ", sectors CRC32 " + d.sectorDigests->crc32Hex() + " MD5 " + d.sectorDigests->md5Hex() +
            " SHA-1 " + d.sectorDigests->sha1Hex();
  return htmlEscaped(printableHostText(text));
}

// The heading row of a diskette: its label, file count and byte total (true
// sizes where it has a tree), where it was read, its user fields and its image's digests.
std::string disketteRow(const CatalogEntry* label) {
  if (label == nullptr)
    return "<tr class=\"d\"><th scope=\"rowgroup\" colspan=\"5\">(files without a diskette record)</th>" +
           kNoUserCells + "<td class=\"l\"></td>" + digestCells(std::nullopt) + "</tr>\n";
  const CatalogRecord& r = label->record->record;
  const std::string name = trimRight(r.view(field::volumeLabel));
  // In true sizes where it has a tree; six digits that may be the last six of a larger total marked.
  const bool exact = label->byteTotal ? label->totalExact : r.view(field::sizeText)[0] == ' ';
  const std::string total =
      std::string(exact ? "" : "\xe2\x80\xa6") +
      (label->byteTotal ? std::to_string(*label->byteTotal) : number(r.view(field::sizeText)));
  std::string row = rowStart("d", r, label->record->number) + "><th scope=\"rowgroup\" colspan=\"5\">" +
                    (name.empty() ? std::string("(no label)") : htmlEscaped(utf8FromCp437(name))) +
                    "<span class=\"sum\">" + countedText(number(r.view(field::dateText)), "file", "files") +
                    ", " + countedText(total, "byte", "bytes") + "</span>";
  if (label->tree != nullptr) row += "<span class=\"src\">" + sourceText(*label->tree) + "</span>";
  return row + "</th>" + userCells(r) + "<td class=\"l\"></td>" +
         digestCells(label->tree != nullptr ? label->tree->imageDigests : std::nullopt) + "</tr>\n";
}

// One diskette's rows: its heading, then its entries, each directory's
// entries in a folder that opens and closes under its row.
std::string disketteGroup(std::span<const NumberedRecord> group, const NumberedRecord* labelRecord,
                          const IndexedDiskette* tree, size_t diskette) {
  std::string rows, heading;
  std::vector<uint16_t> open;  // the depths of the directories whose folders are open
  auto closeTo = [&](size_t depth) {
    for (; open.size() > depth; open.pop_back()) rows += "</table></details></td></tr>\n";
  };
  forEachDisketteEntry(group, labelRecord, tree, diskette, [&](const CatalogEntry& e) {
    if (e.record != nullptr && e.record->record.isVolumeLabelRecord()) {
      closeTo(0);
      heading = disketteRow(&e);
      return;
    }
    const IndexedEntry* entry = e.inTree ? &e.inTree->entry : nullptr;
    closeTo(entry != nullptr ? entry->depth : 0);
    rows += fileRow(e);
    if (entry != nullptr && (entry->attributes & kDirectory) != 0) {
      rows += "<tr class=\"t\"><td colspan=\"" + std::to_string(kColumns) + "\"><details><summary>" +
              htmlEscaped(printableHostText(e.inTree->longPath)) + "</summary><table class=\"tree\">\n";
      open.push_back(entry->depth);
    }
  });
  closeTo(0);
  if (labelRecord == nullptr) heading = disketteRow(nullptr);
  return "<tbody>\n" + heading + rows + "</tbody>\n";
}

}  // namespace

std::string htmlEscaped(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void writeHtmlPage(TextOutput& out, std::string_view catalogName, const HeaderCounts& counts,
                   const std::vector<NumberedRecord>& entries,
                   const std::vector<std::optional<IndexedDiskette>>& trees) {
  const std::string name = htmlEscaped(catalogName);
  const std::string countText = counted(counts.labelCount, "diskette", "diskettes") + ", " +
                                counted(counts.filenameCount, "file", "files") + ", " +
                                counted(counts.totalCount, "entry", "entries");
  out.write(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
      "script-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"DIRKEEP\">\n<title>" +
      name + " - DIRKEEP catalog</title>\n<style>" + std::string(kHtmlPageStyle) +
      "</style>\n</head>\n<body>\n<h1 id=\"name\">" + name + "</h1>\n<p id=\"counts\">" + countText +
      "</p>\n<form id=\"search\" role=\"search\" hidden><label for=\"q\">Search: </label><input id=\"q\" "
      "type=\"search\" autocomplete=\"off\" spellcheck=\"false\" placeholder=\"*.COM, or words of the "
      "descriptions\"><span id=\"shown\"></span><span id=\"problem\"></span></form>\n"
      "<input type=\"checkbox\" id=\"nodigests\"><label for=\"nodigests\"> Without the digests</label>\n"
      "<table id=\"catalog\">\n<thead><tr><th>Name</th><th>Ext</th><th>Size</th><th>Date</th><th>Time</th>"
      "<th>Category</th><th>Description</th><th>Part of</th><th>Origin</th><th>Long name</th>"
      "<th class=\"g\">CRC32</th><th class=\"g\">MD5</th><th class=\"g\">SHA-1</th></tr></thead>\n");
  size_t first = 0, diskette = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!out.ok()) return;
    if (!entries[i].record.isVolumeLabelRecord()) continue;
    const IndexedDiskette* tree = diskette < trees.size() && trees[diskette] ? &*trees[diskette] : nullptr;
    out.write(disketteGroup(std::span(entries).subspan(first, i - first), &entries[i], tree, diskette));
    first = i + 1;
    ++diskette;
  }
  if (first < entries.size())
    out.write(disketteGroup(std::span(entries).subspan(first), nullptr, nullptr, diskette));
  out.write("</table>\n<script>" + std::string(kHtmlPageScript) + "</script>\n</body>\n</html>\n");
}

}  // namespace dk
