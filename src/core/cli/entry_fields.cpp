#include "cli/entry_fields.h"

#include "cli/cli_text.h"
#include "text/text.h"

namespace dk {

namespace {

bool digitsOrBlank(std::string_view s) {
  for (char c : s)
    if (c != ' ' && (c < '0' || c > '9')) return false;
  return true;
}

std::string textField(const CatalogRecord& r, Field f) { return utf8FromCp437(trimRight(r.view(f))); }

std::string numberField(const CatalogRecord& r, Field f) {
  const std::string_view v = r.view(f);
  // textToNumber holds values at 16 bits; sizes have six digits.
  long value = 0;
  bool any = false;
  for (size_t i = v.find_first_not_of(' '); i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    value = value * 10 + (v[i] - '0');
    any = true;
  }
  return any ? std::to_string(value) : "";
}

std::string twoDigits(int v) {
  return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
}

}  // namespace

std::string isoDateOf(std::string_view d) {
  if (d.find_first_not_of(' ') == std::string_view::npos) return "";
  std::string asStored = utf8FromCp437(trimRight(d));
  if (d.size() != 6 || !digitsOrBlank(d) || d[1] == ' ' || d[2] == ' ' || d[3] == ' ' || d[4] == ' ' ||
      d[5] == ' ')
    return asStored;
  const int month = textToNumber(d.substr(0, 2)), day = textToNumber(d.substr(2, 2));
  const int yy = textToNumber(d.substr(4, 2));
  if (month < 1 || month > 12 || day < 1 || day > 31) return asStored;
  return std::to_string(yy >= 80 ? 1900 + yy : 2000 + yy) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

std::string clockTimeOf(std::string_view t) {
  if (t.find_first_not_of(' ') == std::string_view::npos) return "";
  std::string asStored = utf8FromCp437(trimRight(t));
  if (t.size() != 5 || !digitsOrBlank(t.substr(0, 4)) || t[1] == ' ' || t[2] == ' ' || t[3] == ' ' ||
      (t[4] != 'A' && t[4] != 'P'))
    return asStored;
  int hour = textToNumber(t.substr(0, 2));
  const int minute = textToNumber(t.substr(2, 2));
  if ((hour < 1 && t[4] == 'P') || (hour > 11 && t[4] == 'A')) return asStored;
  if (hour > 12 || minute > 59) return asStored;
  if (t[4] == 'P' && hour < 12) hour += 12;
  return twoDigits(hour) + ":" + twoDigits(minute);
}

std::vector<std::string> entryFieldNames() {
  return {"record", "kind",  "marked", "name",     "ext",         "size",    "date",
          "time",   "files", "label",  "category", "description", "part_of", "origin"};
}

std::vector<FieldValue> entryFields(const CatalogRecord& r, int n) {
  const bool diskette = r.isVolumeLabelRecord();
  const bool directory = !diskette && r.view(field::fileExt) == "...";
  std::vector<FieldValue> out;
  out.reserve(14);
  out.push_back({"record", std::to_string(n), true});
  out.push_back({"kind", diskette ? "diskette" : directory ? "directory" : "file"});
  out.push_back({"marked", r.bytes[0] == 'D' ? "true" : "false", false, true});
  out.push_back({"name", diskette ? "" : textField(r, field::fileName)});
  out.push_back({"ext", diskette ? "" : textField(r, field::fileExt)});
  out.push_back({"size", numberField(r, field::sizeText), true});
  out.push_back({"date", diskette ? "" : isoDateOf(r.view(field::dateText))});
  out.push_back({"time", diskette ? "" : clockTimeOf(r.view(field::timeText))});
  out.push_back({"files", diskette ? numberField(r, field::dateText) : "", true});
  out.push_back({"label", textField(r, field::volumeLabel)});
  out.push_back({"category", textField(r, field::categoryCode)});
  out.push_back({"description", textField(r, field::description)});
  out.push_back({"part_of", textField(r, field::partOf)});
  out.push_back({"origin", textField(r, field::origin)});
  return out;
}

std::string csvLine(const std::vector<std::string>& fields, CsvCells cells) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const bool formula = cells == CsvCells::Guarded && !fields[i].empty() &&
                         std::string_view("=+-@\t\r").find(fields[i][0]) != std::string_view::npos;
    const std::string f = formula ? "'" + fields[i] : fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      line += f;
      continue;
    }
    line += '"';
    for (char c : f) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line + "\r\n";
}

std::string jsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string jsonObject(const std::vector<FieldValue>& fields) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldValue& f = fields[i];
    if (i > 0) out += ",";
    out += jsonString(f.name) + ":";
    if (f.nullable && f.text.empty())
      out += "null";
    else if (f.flag)
      out += f.text == "true" ? "true" : "false";
    else if (f.number)
      out += f.text.empty() ? "null" : f.text;
    else
      out += jsonString(f.text);
  }
  return out + "}";
}

}  // namespace dk
