#pragma once
// Finding an entry of the sorted catalog by its file name or its volume
// label: a binary search over the sort positions, then a step back to the
// first of a run of equal keys.
#include <functional>
#include <string_view>

#include "catalog/catalog_record.h"

namespace dk {

// The record at a sort position (1 to totalCount + 1), read afresh.
using RecordAtPosition = std::function<CatalogRecord(int position)>;

struct EntrySearch {
  bool found = false;
  int position = 0;        // found: the sort position of the first entry whose field equals the key
  CatalogRecord lastRead;  // the record the search read last
};

// Searches positions 1 to totalCount + 1 for `key` (as wide as `keyField`,
// compared byte by byte as unsigned values) in `keyField` of each record:
// lowBound 1, highBound totalCount + 2, probes halfway until a probe repeats.
// When found, steps back while the field still equals the key (never past
// position 1, the header) and gives the position after the step back, at
// least 2. One read per probe and per step back.
// Requires: positions 2 to totalCount + 1 are in order of `keyField`.
EntrySearch searchEntries(const RecordAtPosition& recordAt, int totalCount, std::string_view key,
                          Field keyField);

}  // namespace dk
