#pragma once
// For the sort and listing tests: a TestMachine with a catalog DKEEPFIL.TST on
// drive B, written from records, opened as the current catalog, and a menu
// command chosen by its key.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_file.h"
#include "catalog/catalog_record.h"
#include "menu/startup.h"
#include "test_machine.h"

namespace dk {

// A file record with a one-letter-or-more name, an extension, a size and a label.
inline CatalogRecord fileEntry(const std::string& name, const std::string& ext, const std::string& label,
                               uint32_t size = 1) {
  return fileRecord(name, ext, size, 0, 0, label);
}
inline CatalogRecord labelEntry(const std::string& label, long files, uint32_t bytes = 0) {
  return volumeLabelRecord(files, bytes, label);
}

struct CatalogMachine : TestMachine {
  CatalogMachine() {
    p.frame.menuLetters = menuLettersFor(false);
    p.frame.catalogDrive = "B";
    p.frame.sameLabelNote = "Same Volume Label on 2 or more diskettes";
  }

  std::string catalogPath() const { return driveFolder('B') + "/DKEEPFIL.TST"; }

  // The header (counted from the entries unless `counts` is given), the
  // entries, then the end record.
  void put(const std::vector<CatalogRecord>& entries,
           std::optional<HeaderCounts> counts = std::nullopt) const {
    HeaderCounts c{};
    for (const CatalogRecord& r : entries) (r.isVolumeLabelRecord() ? c.labelCount : c.filenameCount)++;
    c.totalCount = static_cast<int16_t>(c.labelCount + c.filenameCount);
    std::string bytes;
    auto add = [&](const CatalogRecord& r) { bytes.append(r.bytes.data(), r.bytes.size()); };
    add(headerRecord(counts.value_or(c)));
    for (const CatalogRecord& r : entries) add(r);
    add(endRecord());
    putBytes(bytes);
  }
  void putBytes(const std::string& bytes) const {
    std::ofstream(catalogPath(), std::ios::binary | std::ios::trunc) << bytes;
  }

  // Opens DKEEPFIL.TST for reading as the current catalog, with its counts loaded.
  void open() {
    p.catalog.catalogExt = "TST ";
    openCatalogFile(p, CatalogAccess::Read);
  }

  // The menu command that is running.
  void command(char key) { p.frame.menuChoice = static_cast<int>(p.frame.menuLetters.find(key)) + 1; }

  std::vector<int16_t> order() const {
    return {p.sort.sortIndex.begin() + 1,
            p.sort.sortIndex.begin() + p.catalog.handle->counts().totalCount + 2};
  }
};

}  // namespace dk
