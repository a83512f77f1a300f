#include "manifest.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace dk::fat {

namespace {

bool toNumber(std::string_view s, long& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool parseDate(const std::string& s, uint16_t& out) {
  long y, m, d;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  if (!toNumber(std::string_view(s).substr(0, 4), y) || !toNumber(std::string_view(s).substr(5, 2), m) ||
      !toNumber(std::string_view(s).substr(8, 2), d))
    return false;
  if (y < 1980 || y > 2107 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  out = dosDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
  return true;
}

bool parseTime(const std::string& s, uint16_t& out) {
  long h, m, sec = 0;
  if ((s.size() != 5 && s.size() != 8) || s[2] != ':' || (s.size() == 8 && s[5] != ':')) return false;
  if (!toNumber(std::string_view(s).substr(0, 2), h) || !toNumber(std::string_view(s).substr(3, 2), m) ||
      (s.size() == 8 && !toNumber(std::string_view(s).substr(6, 2), sec)))
    return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  out = dosTime(static_cast<int>(h), static_cast<int>(m), static_cast<int>(sec));
  return true;
}

bool parseAttributes(const std::string& s, uint8_t& out) {
  out = 0;
  for (char c : s) {
    switch (c) {
      case 'R':
        out |= attr::kReadOnly;
        break;
      case 'H':
        out |= attr::kHidden;
        break;
      case 'S':
        out |= attr::kSystem;
        break;
      case 'A':
        out |= attr::kArchive;
        break;
      case '-':
        break;
      default:
        return false;
    }
  }
  return true;
}

// A DOS name part: capitals, digits and the punctuation DOS accepts.
bool dosNamePart(std::string_view s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos))
      return false;
  return true;
}

bool dosPath(const std::string& path) {
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const std::string_view part = std::string_view(path).substr(start, slash - start);
    const size_t dot = part.find('.');
    if (!dosNamePart(part.substr(0, dot), 8)) return false;
    if (dot != std::string_view::npos && !dosNamePart(part.substr(dot + 1), 3)) return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool labelText(const std::string& s) {
  if (s.empty() || s.size() > 11 || s.front() == ' ') return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace

ManifestResult parseManifest(std::string_view text) {
  ManifestResult r;
  std::istringstream in{std::string(text)};
  int lineNo = 0;
  auto fail = [&](const std::string& what) {
    r.builder.reset();
    r.error = "line " + std::to_string(lineNo) + ": " + what;
    return r;
  };
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);

    if (keyword == "format") {
      if (r.builder) return fail("a second format line");
      const auto f = args.size() == 1 ? diskFormatNamed(args[0]) : std::nullopt;
      if (!f) return fail("format wants one of 160K 180K 320K 360K 720K 1.2M 1.44M 2.88M");
      r.builder.emplace(*f);
      continue;
    }
    if (!r.builder) return fail("the first statement must be format");
    ImageBuilder& b = *r.builder;
    if (keyword == "label") {
      // The label is the rest of the line (it may hold blanks).
      std::string label = line.substr(line.find("label") + 5);
      while (!label.empty() && (label.front() == ' ' || label.front() == '\t')) label.erase(0, 1);
      while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
      if (!labelText(label)) return fail("a label is 1 to 11 capitals, digits, blanks, - or _");
      b.label(label);
    } else if (keyword == "dos1" && args.empty()) {
      b.withoutParameterBlock();
    } else if (keyword == "oldboot" && args.empty()) {
      b.withoutExtendedBootRecord();
    } else if (keyword == "file" || keyword == "dir") {
      const bool isFile = keyword == "file";
      const size_t fixed = isFile ? 4 : 3;
      if (args.size() != fixed && args.size() != fixed + 1)
        return fail(isFile ? "file NAME SIZE DATE TIME [RHSA]" : "dir NAME DATE TIME [RHSA]");
      if (!dosPath(args[0])) return fail("not a DOS 8.3 name in capitals: " + args[0]);
      long size = 0;
      if (isFile && (!toNumber(args[1], size) || size < 0 || size > 0xFFFFFFFFL))
        return fail("bad size " + args[1]);
      uint16_t date, time;
      uint8_t attributes = 0;
      if (!parseDate(args[fixed - 2], date)) return fail("bad date " + args[fixed - 2] + " (YYYY-MM-DD)");
      if (!parseTime(args[fixed - 1], time)) return fail("bad time " + args[fixed - 1] + " (HH:MM)");
      if (args.size() == fixed + 1 && !parseAttributes(args[fixed], attributes))
        return fail("attributes are letters R H S A");
      if (isFile)
        b.file(args[0], static_cast<uint32_t>(size), date, time, attributes);
      else
        b.dir(args[0], date, time, attributes);
    } else {
      return fail("unknown statement " + keyword);
    }
  }
  if (!r.builder) {
    lineNo = std::max(lineNo, 1);
    return fail("no format line");
  }
  return r;
}

}  // namespace dk::fat
