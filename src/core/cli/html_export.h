#pragma once
// dirkeep export --html: the catalog as one self-contained web page, to be
// opened from a file or put on any web server. Its styles and its script are
// inside it and it fetches nothing (its content security policy forbids
// every request). It shows the catalog's name and its three header counts
// and a table with one row (<tr>) per file entry under its diskette's
// heading row, the four user fields in their columns, names and texts as
// the Unicode characters of their CP437 bytes, and every text escaped.
//
// Its search box matches as dirkeep find does: a text holding "*", "?" or
// "." and no blank is a DOS file name pattern (dos_pattern.h) over the file
// entries; any other text is words that must all stand in the four user
// fields (find --text). The rows that do not match get the hidden attribute;
// a diskette's heading row stays while it matches or holds a row that does.
// The search text is kept in the address's fragment (catalog.html#q=*.COM),
// so that a search can be bookmarked and shared. Without script the whole
// table shows and the search box does not.
//
// Rows carry their record number (data-r); file rows also their 11
// characters of name and extension (data-e), blank-filled as stored.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/catalog_reading.h"
#include "platform/text_output.h"

namespace dk {

// Writes the page for the catalog shown as `catalogName` (UTF-8) to `out`.
void writeHtmlPage(TextOutput& out, std::string_view catalogName, const HeaderCounts& counts,
                   const std::vector<NumberedRecord>& entries);

// `utf8` with & < > " and ' as character references: safe as element text
// and as a quoted attribute value.
std::string htmlEscaped(std::string_view utf8);

}  // namespace dk
