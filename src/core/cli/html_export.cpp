#include "cli/html_export.h"

#include "cli/cli_text.h"
#include "cli/entry_fields.h"
#include "cli/html_page_parts.h"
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

std::string fileRow(const NumberedRecord& e) {
  const CatalogRecord& r = e.record;
  return rowStart("f", r, e.number) + " data-e=\"" + htmlEscaped(utf8FromCp437(r.view(field::entryName))) +
         "\"><td class=\"n\">" + cell(r, field::fileName) + "</td><td class=\"x\">" +
         cell(r, field::fileExt) + "</td><td class=\"z\">" + number(r.view(field::sizeText)) +
         "</td><td class=\"t\">" + htmlEscaped(isoDateOf(r.view(field::dateText))) + "</td><td class=\"h\">" +
         htmlEscaped(clockTimeOf(r.view(field::timeText))) + "</td>" + userCells(r) + "</tr>\n";
}

// The heading row of a diskette: its label, file count and byte total, its user fields.
std::string disketteRow(const NumberedRecord* label) {
  if (label == nullptr)
    return "<tr class=\"d\"><th scope=\"rowgroup\" colspan=\"5\">(files without a diskette record)</th>"
           "<td class=\"c\"></td><td class=\"s\"></td><td class=\"p\"></td><td class=\"o\"></td></tr>\n";
  const CatalogRecord& r = label->record;
  const std::string name = trimRight(r.view(field::volumeLabel));
  return rowStart("d", r, label->number) + "><th scope=\"rowgroup\" colspan=\"5\">" +
         (name.empty() ? std::string("(no label)") : htmlEscaped(utf8FromCp437(name))) +
         "<span class=\"sum\">" + countedText(number(r.view(field::dateText)), "file", "files") + ", " +
         countedText(number(r.view(field::sizeText)), "byte", "bytes") + "</span></th>" + userCells(r) +
         "</tr>\n";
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
                   const std::vector<NumberedRecord>& entries) {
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
      "<table id=\"catalog\">\n<thead><tr><th>Name</th><th>Ext</th><th>Size</th><th>Date</th><th>Time</th>"
      "<th>Category</th><th>Description</th><th>Part of</th><th>Origin</th></tr></thead>\n");
  std::string group;
  for (const NumberedRecord& e : entries) {
    if (!out.ok()) return;
    if (!e.record.isVolumeLabelRecord()) {
      group += fileRow(e);
      continue;
    }
    out.write("<tbody>\n" + disketteRow(&e) + group + "</tbody>\n");
    group.clear();
  }
  if (!group.empty()) out.write("<tbody>\n" + disketteRow(nullptr) + group + "</tbody>\n");
  out.write("</table>\n<script>" + std::string(kHtmlPageScript) + "</script>\n</body>\n</html>\n");
}

}  // namespace dk
