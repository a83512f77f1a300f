#pragma once
// Test fixtures: lines and files in the KORVIN .DTA layout.
#include <string>
#include <vector>

namespace dk {

struct DtaColumns {
  std::string name, ext, disk, origin, category, description, partOf, month, day, year;
  std::string size;  // right-justified in the last six columns
};

// One line in the file's columns (80 characters): name 1-8, a blank, extension
// 10-12, diskette 13-20, origin 21-28, category 29-30, description 31-58,
// "part of" 59-66, month 67-68, "/", day 70-71, "/", year 73-74, size 75-80.
// Each text is blank-filled (or cut) to its width; no line end.
inline std::string dtaLine(const DtaColumns& c) {
  auto left = [](const std::string& s, size_t w) { return (s + std::string(w, ' ')).substr(0, w); };
  auto right = [](const std::string& s, size_t w) {
    return s.size() >= w ? s.substr(0, w) : std::string(w - s.size(), ' ') + s;
  };
  return left(c.name, 8) + " " + left(c.ext, 3) + left(c.disk, 8) + left(c.origin, 8) + left(c.category, 2) +
         left(c.description, 28) + left(c.partOf, 8) + left(c.month, 2) + "/" + left(c.day, 2) + "/" +
         left(c.year, 2) + right(c.size, 6);
}

// A file line with only a name, an extension, a diskette and a size.
inline std::string dtaFile(const std::string& name, const std::string& ext, const std::string& disk,
                           const std::string& size) {
  return dtaLine({name, ext, disk, "", "", "", "", "", "", "", size});
}

// `count` file lines on one diskette: <prefix>0.DAT, <prefix>1.DAT, ...
inline std::vector<std::string> dtaFiles(int count, const std::string& prefix, const std::string& disk,
                                         const std::string& size) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) lines.push_back(dtaFile(prefix + std::to_string(i), "DAT", disk, size));
  return lines;
}

// The lines joined, each ended by `end` ("\r" or "\r\n").
inline std::string dtaFileOf(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string out;
  for (const std::string& l : lines) out += l + end;
  return out;
}

}  // namespace dk
