#pragma once
// dirkeep export --html: the catalog as one self-contained web page, to be
// opened from a file or put on any web server. Its styles and its script are
// inside it and it fetches nothing (its content security policy forbids
// every request). It shows the catalog's name and its three header counts
// and a table with one row (<tr>) per file entry under its diskette's
// heading row, the four user fields in their columns, names and texts as
// the Unicode characters of their CP437 bytes, and every text escaped.
//
// A diskette the deep index holds the tree of shows every entry of it
// (found_rows.h's order): each directory's entries in a folder under its
// row (<details> in a row of its own, class "t", closed at first), opened
// and closed without script; sizes are the true ones. A size only the
// record keeps, when its six digits may hide a larger one, is shown with
// "…" before it (class "cut", with a title saying so). The heading row says
// where the diskette was read from, its form, serial and free space; the
// last columns are the long name and the CRC32, MD5 and SHA-1 of each file
// and, in the heading row, of the image (cells of class "g", which the
// "Without the digests" check box hides, without script).
//
// Its search box matches as dirkeep find does: a text holding "*", "?" or
// "." and no blank is a file name pattern (name_pattern.h) over the entries
// at any depth, by 8.3 and long names; any other text is words that must
// all stand in the four user fields (find --text). The rows that do not
// match get the hidden attribute; a diskette's heading row stays while it
// matches or holds a row that does, and so does a directory's row, its
// folder opened. The search text is kept in the address's fragment
// (catalog.html#q=*.COM), so that a search can be bookmarked and shared.
// Without script the whole table shows and the search box does not.
//
// Record rows carry their record number (data-r) and their 11 characters
// of name and extension (data-e), blank-filled as stored; rows of a tree
// entry carry its 8.3 name (data-n) and long name (data-l), and those the
// catalog has no record of their 8.3 path (data-p) in place of data-r.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/catalog_reading.h"
#include "deep_index/deep_index.h"
#include "platform/text_output.h"

namespace dk {

// Writes the page for the catalog shown as `catalogName` (UTF-8) to `out`.
// `trees` holds the tree of each diskette in order (nullopt, or fewer, for none).
void writeHtmlPage(TextOutput& out, std::string_view catalogName, const HeaderCounts& counts,
                   const std::vector<NumberedRecord>& entries,
                   const std::vector<std::optional<IndexedDiskette>>& trees = {});

// `utf8` with & < > " and ' as character references: safe as element text
// and as a quoted attribute value.
std::string htmlEscaped(std::string_view utf8);

}  // namespace dk
