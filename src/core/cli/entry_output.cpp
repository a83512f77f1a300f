#include "cli/entry_output.h"

#include "cli/entry_fields.h"
#include "text/text.h"

namespace dk {

EntryOutput::EntryOutput(TextOutput& out, OutputFormat format, std::vector<std::string> leadingColumns,
                         CsvCells cells, std::vector<std::string> trailingColumns)
    : out_(out),
      format_(format),
      leading_(std::move(leadingColumns)),
      cells_(cells),
      trailing_(std::move(trailingColumns)) {}

void EntryOutput::begin() {
  if (format_ == OutputFormat::Csv) {
    std::vector<std::string> names = leading_;
    for (std::string& n : entryFieldNames()) names.push_back(std::move(n));
    names.insert(names.end(), trailing_.begin(), trailing_.end());
    out_.write(csvLine(names));
  } else if (format_ == OutputFormat::Json) {
    out_.write("[");
  }
}

void EntryOutput::row(const std::vector<FieldValue>& fields, std::string_view textLine) {
  switch (format_) {
    case OutputFormat::Text:
      textOnly(textLine);
      return;
    case OutputFormat::Csv: {
      // The header's columns only: fields past them are JSON's.
      const size_t columns = leading_.size() + entryFieldNames().size() + trailing_.size();
      std::vector<std::string> values;
      values.reserve(columns);
      for (size_t i = 0; i < fields.size() && i < columns; ++i) values.push_back(fields[i].text);
      out_.write(csvLine(values, cells_));
      return;
    }
    case OutputFormat::Json:
      out_.write(std::string(first_ ? "\n" : ",\n") + jsonObject(fields));
      first_ = false;
      return;
  }
}

void EntryOutput::textOnly(std::string_view textLine) {
  if (format_ != OutputFormat::Text) return;
  const size_t last = textLine.find_last_not_of(' ');
  out_.write(textLine.substr(0, last == std::string_view::npos ? 0 : last + 1));
  out_.write("\n");
}

void EntryOutput::end() {
  if (format_ == OutputFormat::Json) out_.write(first_ ? "]\n" : "\n]\n");
}

}  // namespace dk
