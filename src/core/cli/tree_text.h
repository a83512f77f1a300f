#pragma once
// A diskette's tree as dirkeep tree writes it: an indented text listing, or
// one JSON object.
#include <cstdint>
#include <string>

#include "deep_index/deep_index.h"

namespace dk {

// A volume serial number as DOS shows it: "1985-0307".
std::string serialText(uint32_t serial);

// `catalog` as shown, `record` the number of the diskette's volume-label
// record; `fromIndex` false when the tree is the catalog's root entries alone.
std::string treeText(const std::string& catalog, int record, const IndexedDiskette& d, bool fromIndex);
std::string treeJson(const std::string& catalog, int record, const IndexedDiskette& d, bool fromIndex);

}  // namespace dk
