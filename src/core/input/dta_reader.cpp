#include "input/dta_reader.h"

namespace dk {

namespace {

// Columns `from` (1-based) to from + width - 1 of a line; what of them the
// line reaches. Never a view without data, which the field setters copy from.
std::string_view columns(std::string_view line, size_t from, size_t width) {
  if (from - 1 >= line.size()) return "";
  return line.substr(from - 1, width);
}

constexpr size_t kDiskNameColumn = 13;
constexpr size_t kDiskNameWidth = 8;
constexpr size_t kSizeWidth = 6;

}  // namespace

DtaLineReader::DtaLineReader(std::string_view bytes) : rest_(bytes.substr(0, bytes.find(kDtaEndOfFile))) {}

bool DtaLineReader::next(DtaLine& line) {
  if (rest_.empty()) return false;
  const size_t end = rest_.find('\r');
  const std::string_view whole = rest_.substr(0, end);
  line.text = whole.substr(0, kDtaLineLimit);
  line.cut = whole.size() > kDtaLineLimit;
  line.number = ++number_;
  if (end == std::string_view::npos) {
    rest_ = {};
  } else {
    size_t after = end + 1;
    if (after < rest_.size() && rest_[after] == '\n') ++after;
    rest_.remove_prefix(after);
  }
  return true;
}

uint32_t dtaSizeValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  uint32_t value = 0;
  // Held below 2^32 whatever the text's length (a line gives at most six digits).
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value >= 100000000u ? value : value * 10 + static_cast<uint32_t>(text[i] - '0');
  return value;
}

DtaEntry parseDtaLine(std::string_view line) {
  DtaEntry out;
  if (!line.empty() && line[0] == '\\') {
    out.kind = DtaLineKind::Remark;
    return out;
  }
  if (line.substr(0, 8) == "        ") {
    out.kind = DtaLineKind::NoFileName;
    return out;
  }
  if (line.size() < kDiskNameColumn) {
    out.kind = DtaLineKind::NoDiskName;
    return out;
  }
  out.kind = DtaLineKind::FileEntry;
  const std::string_view diskName = columns(line, kDiskNameColumn, kDiskNameWidth);
  out.diskName = fitLeft(diskName, kDiskNameWidth);
  const std::string_view sizeColumns = line.substr(line.size() >= kSizeWidth ? line.size() - kSizeWidth : 0);
  out.size = dtaSizeValue(sizeColumns);

  // The builder's size, date and time texts are replaced by the line's own.
  CatalogRecord& r = out.record;
  r = fileRecord(columns(line, 1, 8), columns(line, 10, 3), 0, 0, 0, diskName);
  r.setLeft(field::sizeText, sizeColumns);
  constexpr size_t kDateColumns[] = {67, 70, 73};  // month, day, year
  std::string date;
  for (size_t from : kDateColumns) date += columns(line, from, 2);
  r.setLeft(field::dateText, date);
  r.setLeft(field::origin, columns(line, 21, 8));
  r.setLeft(field::categoryCode, columns(line, 29, 2));
  r.setLeft(field::description, columns(line, 31, 28));
  r.setLeft(field::partOf, columns(line, 59, 8));
  return out;
}

}  // namespace dk
