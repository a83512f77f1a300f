#pragma once
// What the reading subcommands (find, list, dupes, export) share: the
// catalogs they are given, opened for reading, and the entries a catalog's
// header counts.
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "cli/catalog_argument.h"
#include "cli/cli_context.h"

namespace dk {

// The number of the last record the header counts: records 2 to
// totalCount + 1 are the entries, as far as the file holds them (a header
// that counts more records than the file has is read to the file's end).
int lastCountedEntry(const Catalog& catalog);

// Calls visit(number, record) for each counted entry in record order, one
// record read at a time into the same buffer (the catalog is not copied).
// Stops when visit returns false or a record cannot be read.
template <typename Visit>
void forEachCountedEntry(const Catalog& catalog, Visit visit) {
  const int last = lastCountedEntry(catalog);
  CatalogRecord record;
  for (int n = 2; n <= last; ++n) {
    if (!catalog.read(n, record).isOk() || !visit(n, record)) return;
  }
}

// The catalogs `given` names; when none, every catalog DKEEPFIL.* on the
// catalog drive `drive` of the drive map, in name order. False, with
// `problem` set, for a name that is neither form (bad usage) or a drive that
// holds no catalog.
bool catalogsToRead(const std::vector<std::string>& given, char drive, const DriveMap& drives,
                    std::vector<CatalogName>& out, std::string& problem, bool& usage);

// Opens one of them for reading (a shared lock). On failure the problem is
// reported on standard error as "dirkeep NAME: <catalog>: <why>".
bool openForReading(CliContext& ctx, std::string_view command, const CatalogName& name, OpenedCatalog& out);

}  // namespace dk
