#pragma once
// The data file of the KORVIN cataloguer (".DTA"): a text file of lines in
// fixed columns, one line per file of a diskette. This module reads its lines
// and takes each line apart; it works on bytes only and never touches a file
// or the screen. docs/dta-file.md describes the format.
//
// Every byte sequence is accepted: binary and NUL bytes are kept as they
// stand, a line is never longer than kDtaLineLimit, and reading never goes
// past the bytes given.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog_record.h"

namespace dk {

// The characters a line holds at most; the rest of a longer line is dropped.
constexpr size_t kDtaLineLimit = 255;

// Ctrl+Z: DOS ends a text file there, whatever follows it.
constexpr char kDtaEndOfFile = '\x1a';

struct DtaLine {
  std::string_view text;  // without its carriage return; at most kDtaLineLimit characters
  bool cut = false;       // the line was longer than kDtaLineLimit
  int number = 0;         // 1 for the first line of the file
};

// Reads the lines of a .DTA file. A line ends at a carriage return; a line
// feed right after it is skipped. A line feed anywhere else is a character of
// the line. The file ends at the end of the bytes or at the first Ctrl+Z; a
// last line without its carriage return is a line, an empty end is none.
// The lines are views into `bytes`, which must outlive the reader.
class DtaLineReader {
 public:
  explicit DtaLineReader(std::string_view bytes);

  // The next line. False at the end of the file (`line` is then unchanged).
  bool next(DtaLine& line);

 private:
  std::string_view rest_;
  int number_ = 0;
};

// What a line of the file is.
enum class DtaLineKind {
  FileEntry,   // describes a file: it becomes a file record
  Remark,      // begins with "\": skipped
  NoFileName,  // its first eight characters are blanks: skipped
  NoDiskName,  // ends before column 13, so it names no diskette: skipped
};

// One line taken apart.
struct DtaEntry {
  DtaLineKind kind = DtaLineKind::NoDiskName;
  // The rest is set for FileEntry only.
  std::string diskName;  // columns 13-20, blank-filled to 8: which diskette holds the file
  CatalogRecord record;  // the file record, every column in its field
  uint32_t size = 0;     // the value of the line's last six characters (0 to 999,999)
};

// Takes a line apart by its columns (numbered from 1): name 1-8, extension
// 10-12, diskette name 13-20, origin 21-28, category 29-30, description
// 31-58, "part of" 59-66, month 67-68, day 70-71, year 73-74, and the size
// in the last six characters. Columns a short line does not reach are empty,
// so their fields stay blank. The texts are copied as they stand: the date
// is month, day and year joined, and the size text is the last six characters
// set left-justified. The time and the mark stay blank.
DtaEntry parseDtaLine(std::string_view line);

// The size a .DTA line gives: blanks skipped, then the decimal digits up to
// the first other character; none gives 0.
uint32_t dtaSizeValue(std::string_view text);

}  // namespace dk
