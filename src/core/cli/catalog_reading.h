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

struct NumberedRecord {
  int number = 0;  // record number in the file
  CatalogRecord record;
};

// Records 2 to totalCount + 1, as far as the file holds them: a header that
// counts more records than the file has is read to the file's end.
// Stops at a record that cannot be read, with `status` saying why (ok otherwise).
std::vector<NumberedRecord> countedEntries(const Catalog& catalog, Status& status);
// The same, for a caller that reports nothing: a failed read ends the list.
std::vector<NumberedRecord> countedEntries(const Catalog& catalog);

// countedEntries for a subcommand: false, with the failure reported on
// standard error as "dirkeep NAME: <catalog>: <why>", when a record could not
// be read (the command then ends with a failure, whatever it wrote).
bool readCountedEntries(CliContext& ctx, std::string_view command, const CatalogName& name,
                        const Catalog& catalog, std::vector<NumberedRecord>& out);

// The catalogs `given` names; when none, every catalog DKEEPFIL.* on the
// catalog drive `drive` of the drive map, in name order. False, with
// `problem` set, for a name that is neither form (bad usage) or a drive that
// holds no catalog.
bool catalogsToRead(const std::vector<std::string>& given, char drive, const DriveMap& drives,
                    std::vector<CatalogName>& out, std::string& problem, bool& usage);

// Opens one of them for reading (a shared lock) and checks it as the writing
// commands do (Catalog::checkAppendable): a header that counts more entries
// than the file holds, or counts that disagree, refuse the catalog. On
// failure the problem is reported on standard error as
// "dirkeep NAME: <catalog>: <why>".
bool openForReading(CliContext& ctx, std::string_view command, const CatalogName& name, OpenedCatalog& out);

}  // namespace dk
