#pragma once
// The sort itself, without a screen: the keys of the records, the Shell sort
// of the index over them, its pass count and its time estimate. The screen
// shell (sort_index.h) and the batch commands both sort through this.
//
// The order is exactly the one this Shell sort has always produced: the gaps
// are halved and made odd, pairs are compared through the index, and records
// whose keys are both equal are never swapped (the sort is not stable), so the
// place of equal records depends on the passes. Tests compare whole orders.
// When no two keys are equal the order is the only sorted one, and a faster
// sort makes it; the passes run only when some keys are equal.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "catalog/catalog_record.h"
#include "catalog/status.h"
#include "frame/sort_state.h"

namespace dk {

class Catalog;

// The two keys of a record in the order they are compared, 11 bytes each:
// entryName then volumeLabel for filename order, volumeLabel then entryName
// for volume-label order. Compared byte by byte on the character codes
// (0-255), which is exactly "the first key decides, the second breaks a tie".
constexpr size_t kSortKeyLength = 22;
using SortKey = std::array<unsigned char, kSortKeyLength>;
SortKey sortKeyOf(const CatalogRecord& record, SortOrder order);

// The keys of records 1 to `indexCount`, at keys[1] to keys[indexCount]
// (keys[0] is unused). Each record is read once, from the catalog's shared
// in-memory copy. Requires: order is not NotSorted. Failure: the read's status.
Status readSortKeys(const Catalog& catalog, int indexCount, SortOrder order, std::vector<SortKey>& keys);

// How many times `indexCount` can be halved and stay above 0: the passes the sort makes.
int passCountFor(int indexCount);

// The estimate shown before a sort, in whole seconds:
// indexCount ^ 1.4 * 1.66 (single precision) / 100 + 1 (double), truncated.
long estimatedSortSeconds(int indexCount);

// Called before the first pass with 0 and after each pass with its number;
// returning false abandons the sort.
using BetweenPasses = std::function<bool(int passesDone)>;

// Sorts record numbers 1 .. keys.size() - 1 into index[1 ..], starting from
// the identity order. Requires: keys.size() >= 1 and index.size() >= keys.size().
// index[0] and positions past the last are not touched. Returns false when
// `betweenPasses` abandoned the sort (the index is then partly sorted).
bool shellSortIndex(std::span<int16_t> index, const std::vector<SortKey>& keys,
                    const BetweenPasses& betweenPasses);

}  // namespace dk
