#include "cli/found_rows.h"

#include "cli/cli_text.h"
#include "deep_index/indexed_tree.h"
#include "text/text.h"

namespace dk {

namespace {

constexpr uint8_t kDirectory = 0x10;

// A size of six digits may be one cut to its last six (1,400,000 is kept as 400000).
bool sizeTextExact(const CatalogRecord& r) { return r.view(field::sizeText)[0] == ' '; }

void setField(std::vector<FieldValue>& fields, const std::string& name, const std::string& text) {
  for (FieldValue& f : fields)
    if (f.name == name) f.text = text;
}

}  // namespace

std::vector<std::string> foundColumns() { return {"path", "long_path", "attributes", "size_exact"}; }

std::string shortNameOfRecord(const CatalogRecord& r) {
  std::string name = trimRight(r.view(field::fileName));
  const std::string ext = trimRight(r.view(field::fileExt));
  if (!ext.empty() && ext != "...") name.append(".").append(ext);
  return utf8FromCp437(name);
}

bool recordIsEntry(const CatalogRecord& r, const IndexedEntry& e) {
  if ((e.attributes & kDirectory) == 0 || r.view(field::fileExt) != "...")
    return shortNameOfRecord(r) == e.name;
  return utf8FromCp437(trimRight(r.view(field::fileName))) == e.name.substr(0, e.name.find('.'));
}

std::vector<FieldValue> recordRow(const std::string& catalog, const CatalogRecord& r, int number,
                                  const FoundEntry* inTree) {
  std::vector<FieldValue> fields{{"catalog", catalog}};
  for (FieldValue& f : entryFields(r, number)) fields.push_back(std::move(f));
  if (inTree != nullptr) {
    setField(fields, "size", std::to_string(inTree->entry.size));  // the true size
    fields.push_back({"path", inTree->path});
    fields.push_back({"long_path", inTree->longPath});
    fields.push_back({"attributes", std::to_string(inTree->entry.attributes), true});
    fields.push_back({"size_exact", "true", false, true});
  } else {
    const std::string path = "\\" + shortNameOfRecord(r);
    fields.push_back({"path", path});
    fields.push_back({"long_path", path});
    fields.push_back({"attributes", "", true});
    fields.push_back({"size_exact", sizeTextExact(r) ? "true" : "false", false, true});
  }
  return fields;
}

std::vector<FieldValue> treeRow(const std::string& catalog, const std::string& label, const FoundEntry& hit) {
  const IndexedEntry& e = hit.entry;
  const bool dir = (e.attributes & kDirectory) != 0;
  const size_t dot = e.name.find('.');
  std::vector<FieldValue> fields{{"catalog", catalog},
                                 {"record", "", true},
                                 {"kind", dir ? "directory" : "file"},
                                 {"marked", "false", false, true},
                                 {"name", e.name.substr(0, dot)},
                                 {"ext", dot == std::string::npos ? "" : e.name.substr(dot + 1)},
                                 {"size", std::to_string(e.size), true},
                                 {"date", isoDateOfWord(e.date)},
                                 {"time", clockTimeOfWord(e.time)},
                                 {"files", "", true},
                                 {"label", label},
                                 {"category", ""},
                                 {"description", ""},
                                 {"part_of", ""},
                                 {"origin", ""},
                                 {"path", hit.path},
                                 {"long_path", hit.longPath},
                                 {"attributes", std::to_string(e.attributes), true},
                                 {"size_exact", "true", false, true}};
  return fields;
}

std::string treeLine(const std::string& catalog, const std::string& label, const FoundEntry& hit) {
  const IndexedEntry& e = hit.entry;
  std::string line = catalog + ": " + fitLeft(label, 11) + " " + printableHostText(hit.longPath);
  if ((e.attributes & kDirectory) != 0) {
    line += "\\";
  } else {
    line += "  " + std::to_string(e.size);
  }
  return line + "  " + isoDateOfWord(e.date) + " " + clockTimeOfWord(e.time);
}

}  // namespace dk
