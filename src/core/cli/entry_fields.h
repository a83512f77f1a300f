#pragma once
// A catalog entry as named fields, for the CSV and JSON outputs of the batch
// commands: the same columns for list, find and export. Text fields are the
// stored text without its trailing blanks, translated from CP437 to UTF-8;
// sizes and counts are numbers; dates and times are read back from their
// stored text (MMDDYY, hhmm and A or P) as 1985-01-05 and 15:05.
//
// Columns: record, kind (file, directory, diskette), marked, name, ext, size,
// date, time, files, label, category, description, part_of, origin.
// For a diskette (a volume-label record) size is its byte total and files its
// file count; name, ext, date and time are empty. For a file, files is empty.
// A date or time whose stored text does not read as one is given as stored.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"

namespace dk {

struct FieldValue {
  std::string name;
  std::string text;       // UTF-8; "" for an empty value
  bool number = false;    // JSON: a number (text holds its digits), or null when text is empty
  bool flag = false;      // JSON: true or false (text "true" or "false")
  bool nullable = false;  // JSON: null when text is empty (a text or a flag not known)
};

// The columns of `record`, record number `n` of its catalog.
std::vector<FieldValue> entryFields(const CatalogRecord& record, int n);

// The names of the columns of entryFields, in order.
std::vector<std::string> entryFieldNames();

// "1985-01-05" from " 10585" (years 80-99 are 19xx, 00-79 20xx); "" for
// blanks; the text as stored when it is no date.
std::string isoDateOf(std::string_view dateText);
// "15:05" from " 305P"; "" for blanks; the text as stored when it is no time.
std::string clockTimeOf(std::string_view timeText);

// How CSV cells are written. A spreadsheet takes a cell that begins with =,
// +, -, @, a tab or a carriage return as a formula, so catalog text such as
// "=HYPERLINK(...)" typed into a description would run when the file is
// opened. Guarded cells get a leading ' there (the spreadsheet shows the text
// as typed); raw cells are the values exactly, for programs.
enum class CsvCells { Guarded, Raw };

// One CSV line (RFC 4180): fields separated by commas, a field holding a
// comma, a quote, CR or LF in quotes with its quotes doubled; ended by CR LF.
// Guarded: a field beginning with = + - @ tab or CR is written with a ' before it.
std::string csvLine(const std::vector<std::string>& fields, CsvCells cells = CsvCells::Guarded);

// `text` as a JSON string, quotes included: " \ and control characters escaped.
std::string jsonString(std::string_view utf8);

// The fields as one JSON object on one line: {"record":2,"kind":"file",...}.
std::string jsonObject(const std::vector<FieldValue>& fields);

}  // namespace dk
