#pragma once
// What the deep index adds to the records dirkeep list shows as CSV or JSON:
// each record joined with its tree entry, and the entries of the trees the
// catalog has no record of (found_rows.h). In volume-label order each of
// those follows the record before it in tree order (a directory's entries
// after its row; those before a diskette's first record go before it); in
// file-name order they stand among the records by the key the sort
// compares (shell_sort.h), from their 8.3 names in the PC's characters and
// their diskette's label.
#include <functional>
#include <optional>
#include <vector>

#include "cli/catalog_reading.h"
#include "cli/found_rows.h"
#include "deep_index/deep_index.h"
#include "sort/shell_sort.h"

namespace dk {

class ListedTreeRows {
 public:
  using Write = std::function<void(const CatalogEntry&)>;

  // `entries` (the catalog's, in record order) and `trees` (its diskettes'
  // in order) stay in place while this is used.
  ListedTreeRows(const std::vector<NumberedRecord>& entries,
                 const std::vector<std::optional<IndexedDiskette>>& trees, SortOrder order);

  // The rows of listed record `number`, with the tree entries that go before and after it.
  void rowsOf(int number, const CatalogRecord& listed, const Write& write);
  // The tree entries not yet written: those after the last record listed,
  // and those of records the listing did not show (the volume-label records
  // of a listing by name).
  void rest(const Write& write);

 private:
  struct Rows {
    std::optional<CatalogEntry> joined;
    std::vector<CatalogEntry> before, after;
    bool listed = false;
  };
  struct Keyed {
    SortKey key;
    CatalogEntry entry;
  };
  Rows& at(int number);
  SortKey keyOf(const CatalogEntry& e, const NumberedRecord* label) const;

  SortOrder order_;
  std::vector<Rows> rows_;  // by record number
  std::vector<Keyed> sorted_;
  size_t next_ = 0;  // the first of sorted_ not yet written
};

}  // namespace dk
