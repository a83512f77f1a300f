#include "input/already_catalogued.h"

#include "cli/catalog_reading.h"
#include "cli/diskette_match.h"
#include "text/text.h"

namespace dk {

std::string alreadyCataloguedNote(const Catalog& catalog, const std::vector<CatalogRecord>& records,
                                  const std::string& label) {
  const std::string shown = trimRight(label);
  const CatalogDiskettes diskettes(countedEntries(catalog));
  if (!diskettes.findSame(DisketteEntries{records}, shown.empty() ? std::string() : label)) return {};
  return (shown.empty() ? std::string("This diskette") : shown) + " is already in this catalog";
}

}  // namespace dk
