#pragma once
// Entries written to standard output as text lines, CSV (RFC 4180, a header
// row) or JSON (an array of objects, one a line), with the columns of
// entry_fields.h after any leading columns of the command's own ("catalog").
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/entry_fields.h"
#include "platform/text_output.h"

namespace dk {

enum class OutputFormat { Text, Csv, Json };

class EntryOutput {
 public:
  EntryOutput(TextOutput& out, OutputFormat format, std::vector<std::string> leadingColumns = {},
              CsvCells cells = CsvCells::Guarded, std::vector<std::string> trailingColumns = {});

  // The CSV header row, or the opening of the JSON array.
  void begin();
  // One row of given fields (the leading ones, entryFields' columns, the
  // trailing ones, in that order) for CSV and JSON; `textLine` for text.
  // CSV writes the header's columns of them; fields after those go to JSON only.
  void row(const std::vector<FieldValue>& fields, std::string_view textLine);
  // Whether rows are written (CSV, JSON): for text, a caller may pass its
  // line to textOnly() without making the row's fields.
  bool wantsRows() const { return format_ != OutputFormat::Text; }
  // A line (UTF-8) of the text output only, trailing blanks dropped; CSV and JSON skip it.
  void textOnly(std::string_view textLine);
  // The end of the JSON array.
  void end();

 private:
  TextOutput& out_;
  OutputFormat format_;
  std::vector<std::string> leading_;
  CsvCells cells_;
  std::vector<std::string> trailing_;
  bool first_ = true;
};

}  // namespace dk
