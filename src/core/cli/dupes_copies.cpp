#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "cli/cli_text.h"
#include "cli/dupes_groups.h"
#include "cli/found_rows.h"
#include "deep_index/indexed_tree.h"
#include "listing/entry_line.h"
#include "text/text.h"

namespace dk {

std::string DupesDiskette::label() const {
  return labelRecord ? labelRecord->record.text(field::volumeLabel) : std::string(11, ' ');
}

namespace {

constexpr uint8_t kDirectory = 0x10;

std::string labelText(std::string_view label) {
  const std::string t = trimRight(label);
  return t.empty() ? "(no label)" : utf8FromCp437(t);
}

struct Copy {
  size_t diskette = 0;  // its place in DupesCatalogs::diskettes
  size_t place = 0;     // its record number, or its place in the tree
  int record = 0;       // its record's number; 0 when the catalog holds none of it
  std::string path;     // its long path from the root where it comes from a tree; "" otherwise
};

struct Group {
  std::vector<Copy> copies;
  CatalogRecord sample;           // the name, size, date and time as a record keeps them
  std::optional<uint32_t> exact;  // the true size, where a tree gave one of the copies
};

// The 8.3 name of a tree entry ("NAME.EXT", UTF-8) as a record's name and
// extension fields hold it.
std::pair<std::string, std::string> recordName(const std::string& name) {
  std::string bytes;
  if (!cp437FromUtf8(name, bytes)) bytes = name;
  const size_t dot = bytes.find('.');
  return {bytes.substr(0, dot), dot == std::string::npos ? "" : bytes.substr(dot + 1)};
}

// What copies are paired by: name and extension, size, date and time. A size
// known whole is its number; six digits that may be cut stay six digits.
std::string identityOf(const CatalogRecord& r) {
  const std::string_view size = r.view(field::sizeText);
  std::string said = "~" + std::string(size);  // six digits, or text that is no number: as it stands
  const size_t first = size.find_first_not_of(' ');
  if (first != 0 && first != std::string_view::npos &&
      size.substr(first).find_first_not_of("0123456789") == std::string_view::npos)
    said = "=" + std::to_string(std::stoul(std::string(size.substr(first))));  // fewer digits: the size whole
  return r.text(field::entryName) + said + r.text(field::dateText) + r.text(field::timeText);
}

std::string identityOf(const CatalogRecord& sampleOfEntry, uint32_t size) {
  return sampleOfEntry.text(field::entryName) + "=" + std::to_string(size) +
         sampleOfEntry.text(field::dateText) + sampleOfEntry.text(field::timeText);
}

// The catalog record of each root entry of `d`'s tree (0 where it has none).
std::vector<int> recordsOfRoot(const DupesDiskette& d) {
  std::vector<int> out(d.tree->entries.size(), 0);
  std::vector<bool> taken(d.files.size(), false);
  for (size_t i = 0; i < d.tree->entries.size(); ++i) {
    const IndexedEntry& e = d.tree->entries[i];
    if (e.depth != 0) continue;
    for (size_t k = 0; k < d.files.size(); ++k) {
      if (taken[k] || !recordIsEntry(d.files[k].record, e)) continue;
      taken[k] = true;
      out[i] = d.files[k].number;
      break;
    }
  }
  return out;
}

void addCopies(std::map<std::string, Group>& groups, const DupesDiskette& d, size_t at) {
  if (!d.tree) {
    for (const NumberedRecord& f : d.files) {
      if (f.record.view(field::fileExt) == "...") continue;  // a subdirectory is no file
      Group& g = groups[identityOf(f.record)];
      if (g.copies.empty()) g.sample = f.record;
      g.copies.push_back({at, static_cast<size_t>(f.number), f.number, ""});
    }
    return;
  }
  const std::vector<int> records = recordsOfRoot(d);
  for (size_t i = 0; i < d.tree->entries.size(); ++i) {
    const IndexedEntry& e = d.tree->entries[i];
    if ((e.attributes & kDirectory) != 0) continue;
    const auto [name, ext] = recordName(e.name);
    const CatalogRecord sample = fileRecord(name, ext, e.size, e.date, e.time, d.label());
    Group& g = groups[identityOf(sample, e.size)];
    if (g.copies.empty()) g.sample = sample;
    g.exact = e.size;
    g.copies.push_back({at, i, records[i], printableHostText(longPathOf(*d.tree, i))});
  }
}

// The group's line: the name and extension, the size, date and time as the
// catalog shows them, a size known whole in all its digits.
std::string groupLine(const Group& g, size_t diskettes) {
  const CatalogRecord& r = g.sample;
  std::string size = sizeColumn(r);
  if (g.exact) {
    size = std::to_string(*g.exact);
    if (size.size() < 5) size.insert(0, 5 - size.size(), ' ');
  }
  return utf8FromCp437(r.text(field::fileName) + "." + r.text(field::fileExt) + " ") + size + " " +
         utf8FromCp437(dateColumn(r) + " " + timeColumn(r)) + " on " + std::to_string(diskettes) +
         " diskettes\n";
}

}  // namespace

std::string copiesByName(const DupesCatalogs& in) {
  std::map<std::string, Group> groups;
  for (size_t d = 0; d < in.diskettes.size(); ++d) addCopies(groups, in.diskettes[d], d);
  std::string out = "Files on more than one diskette (name, extension, size, date and time equal):\n";
  size_t shownGroups = 0;
  for (auto& [identity, g] : groups) {
    std::set<size_t> diskettes;
    for (const Copy& k : g.copies) diskettes.insert(k.diskette);
    if (diskettes.size() < 2) continue;
    std::sort(g.copies.begin(), g.copies.end(), [](const Copy& a, const Copy& b) {
      return std::tie(a.diskette, a.place) < std::tie(b.diskette, b.place);
    });
    out += groupLine(g, diskettes.size());
    for (const Copy& k : g.copies) {
      const DupesDiskette& d = in.diskettes[k.diskette];
      std::string where = k.path;
      if (k.record != 0)
        where += (where.empty() ? "" : ", ") + std::string("record ") + std::to_string(k.record);
      out += "    " + in.shown[d.catalog] + "  " + labelText(d.label()) + "  " + where + "\n";
    }
    ++shownGroups;
  }
  if (shownGroups == 0) out += "    none\n";
  return out;
}

std::string labelCollisions(const DupesCatalogs& in) {
  std::map<std::string, std::vector<size_t>> byLabel;
  for (size_t d = 0; d < in.diskettes.size(); ++d)
    if (in.diskettes[d].labelRecord) byLabel[in.diskettes[d].label()].push_back(d);
  std::string out = "Labels on more than one diskette:\n";
  size_t shownGroups = 0;
  for (const auto& [label, diskettes] : byLabel) {
    if (diskettes.size() < 2) continue;
    out += labelText(label) + " on " + std::to_string(diskettes.size()) + " diskettes\n";
    for (size_t d : diskettes) {
      const NumberedRecord& r = *in.diskettes[d].labelRecord;
      out += "    " + in.shown[in.diskettes[d].catalog] + "  record " + std::to_string(r.number) + ", " +
             counted(textToNumber(r.record.view(field::dateText)), "file", "files") + "\n";
    }
    ++shownGroups;
  }
  if (shownGroups == 0) out += "    none\n";
  return out;
}

}  // namespace dk
