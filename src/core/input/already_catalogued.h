#pragma once
// The note the read-directories command shows on row 25 at the diskette
// prompt after it read a diskette that the catalog held already: the same
// label and files, by the one check scan makes (cli/diskette_match.h). The
// diskette is appended all the same, as the command always appended it.
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_record.h"

namespace dk {

// `records` are the entries about to be appended for one diskette (its
// file records, then its volume-label record, which carries `label`, 11
// bytes). "WORK is already in this catalog" (the label's bytes, trimmed;
// "This diskette" for a blank label, compared by its files alone) when a
// diskette of `catalog` is the same; "" otherwise, also when the catalog
// cannot be read whole (what was read is looked through).
std::string alreadyCataloguedNote(const Catalog& catalog, const std::vector<CatalogRecord>& records,
                                  const std::string& label);

}  // namespace dk
