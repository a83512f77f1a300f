#pragma once
// Shared by the maintenance tests: small catalogs built record by record, put
// on drive B of a TestMachine and read back byte for byte.
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "menu/startup.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk::testing {

// A file record of diskette `label`; `mark` is its mark flag.
inline CatalogRecord fileEntry(const std::string& name, const std::string& ext, const std::string& label,
                               char mark = ' ', uint32_t size = 100) {
  CatalogRecord r = fileRecord(name, ext, size, 0x0A25, 0x7800, label);
  r.bytes[0] = mark;
  return r;
}
// The volume-label record of diskette `label`.
inline CatalogRecord diskEntry(const std::string& label, char mark = ' ', long files = 1) {
  CatalogRecord r = volumeLabelRecord(files, 100 * static_cast<uint32_t>(files), label);
  r.bytes[0] = mark;
  return r;
}
// One record with `annotation` (46 bytes, blank-filled) as its four user fields.
inline CatalogRecord annotated(CatalogRecord r, const std::string& annotation) {
  r.setLeft(field::annotation, annotation);
  return r;
}

// The counts a header would give these entries.
inline HeaderCounts countsOf(const std::vector<CatalogRecord>& entries) {
  HeaderCounts c;
  for (const CatalogRecord& e : entries) ++(e.isVolumeLabelRecord() ? c.labelCount : c.filenameCount);
  c.totalCount = static_cast<int16_t>(c.labelCount + c.filenameCount);
  return c;
}

inline std::string bytesOf(const CatalogRecord& r) { return std::string(r.bytes.data(), r.bytes.size()); }

// A whole catalog: `header`, the entries, then `end`.
inline std::string catalogBytes(const HeaderCounts& header, const std::vector<CatalogRecord>& entries,
                                const CatalogRecord& end = endRecord()) {
  std::string bytes = bytesOf(headerRecord(header));
  for (const CatalogRecord& e : entries) bytes += bytesOf(e);
  return bytes + bytesOf(end);
}
inline std::string catalogBytes(const std::vector<CatalogRecord>& entries) {
  return catalogBytes(countsOf(entries), entries);
}

struct MaintenanceMachine : TestMachine {
  MaintenanceMachine() { p.frame.menuLetters = menuLettersFor(false); }

  std::string catalogPath(const std::string& ext = "ABC") const { return dir.path() + "/B/DKEEPFIL." + ext; }
  void putCatalog(const std::string& bytes, const std::string& ext = "ABC") const {
    spit(catalogPath(ext), bytes);
  }
  void putCatalog(const std::vector<CatalogRecord>& entries, const std::string& ext = "ABC") const {
    putCatalog(catalogBytes(entries), ext);
  }
  bool catalogExists(const std::string& ext) const { return std::filesystem::exists(catalogPath(ext)); }
  std::string fileBytes(const std::string& ext = "ABC") const { return slurp(catalogPath(ext)); }
  // Record n of the catalog as it stands on disk (NUL past its end).
  CatalogRecord record(int n, const std::string& ext = "ABC") const {
    CatalogRecord r;
    const std::string bytes = fileBytes(ext);
    const size_t from = static_cast<size_t>(n - 1) * kRecordLength;
    if (from < bytes.size()) bytes.copy(r.bytes.data(), kRecordLength, from);
    return r;
  }
  HeaderCounts header(const std::string& ext = "ABC") const { return readHeaderCounts(record(1, ext)); }

  // Makes `letter` the menu key that started the command.
  void chooseCommand(char letter) {
    p.frame.menuChoice = static_cast<int>(p.frame.menuLetters.find(letter)) + 1;
  }
  // Whether some ended line reads exactly `text` (lines are kept without trailing blanks).
  bool hasLine(const std::string& text) const {
    for (const auto& line : fake.lines)
      if (line == text) return true;
    return false;
  }
  size_t linesContaining(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : fake.lines) n += line.find(text) != std::string::npos;
    return n;
  }
};

}  // namespace dk::testing
