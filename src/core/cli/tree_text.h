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
// With `hashes`, the digests too: the image's in the head (as stored, and the
// sectors it decodes to), each file's SHA-1 at the end of its line (all
// three in JSON), a file that could not be read marked with why.
std::string treeText(const std::string& catalog, int record, const IndexedDiskette& d, bool fromIndex,
                     bool hashes = false);
std::string treeJson(const std::string& catalog, int record, const IndexedDiskette& d, bool fromIndex,
                     bool hashes = false);

}  // namespace dk
