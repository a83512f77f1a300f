#pragma once
// Opening and using the catalog file DKEEPFIL.<ext> on the catalog drive: the
// header counts, and record reads and writes through the main catalog handle.
// Choosing it (the extension prompt, the missing-catalog dialogue) is
// catalog_dialogue/catalog_dialogue.h.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_record.h"
#include "frame/program.h"

namespace dk {

// Opens p.catalog.catalogFileName as the main catalog, creating an empty
// file when there is none (with Write access). No prompt, no check.
// Requires: p.catalog.catalogExt and p.frame.catalogDrive set.
// Failure: raises ProgramError (place::kCatalogOpen); another program holding
// the catalog gets the in-use screen and the way back to the menu.
void openCatalogFile(Program& p, CatalogAccess access = CatalogAccess::Write);

// The stamp of the open catalog's host file; not present when none is open
// (or its file cannot be seen).
FileStamp catalogFileStamp(const Program& p);

// The program's DOS files. Failure: a machine without them raises ProgramError
// kDiskNotReady at `place`.
DosFiles& dosFiles(Program& p, int place);

// The main catalog. Requires: it is open (raises ProgramError kFileNotOpen at `place` otherwise).
Catalog& currentCatalog(Program& p, int place);
// The header counts of the main catalog, as it holds them. Requires: it is
// open (raises ProgramError kFileNotOpen at place::kCatalogHeader otherwise).
const HeaderCounts& catalogCounts(Program& p);

// Raises the ProgramError a failed catalog operation shows at `place`.
// Does nothing for success.
void raiseOnFailure(const Status& status, int place);
// The error code the common error handler shows for a failed catalog operation.
int errorCodeFor(const Status& status);

// The start of the line that tells of a warning: the work is done and is in
// the catalog, but something after it failed.
inline constexpr const char* kWarningMark = "WARNING: ";

// When `status` carries a warning: shows it on a line of its own ("WARNING:
// " and the warning, cut to the screen's width), beeps and waits for a key.
// Does nothing otherwise.
void showWarning(Program& p, const Status& status);

// Shows that another program holds the catalog (the status message), then
// goes back to the menu.
[[noreturn]] void catalogInUse(Program& p, const Status& status);

// catalogDrive + ":DKEEPFIL." + catalogExt, the extension with its trailing blanks.
std::string catalogFileNameFor(std::string_view drive, std::string_view catalogExt);

// Record n of the open catalog. Past the end of the file: all NUL bytes.
// Requires: the catalog is open. Failure: raises ProgramError (place::kCatalogRead).
CatalogRecord readCatalogRecord(Program& p, int n);
// Writes record n of the open catalog (past the end the file grows).
// Requires: the catalog is open. Failure: raises ProgramError (place::kCatalogWrite).
void writeCatalogRecord(Program& p, int n, const CatalogRecord& record);
// Makes every record written so far durable. Failure: raises ProgramError (place::kCatalogWrite).
void syncCatalog(Program& p);
// Reads record 1 of the main catalog again into its counts.
void loadHeaderCounts(Program& p);

// The changes a command makes to records of the main catalog in place (mark,
// copy descriptions), made one by one and kept together: when one of them
// fails, every record written through this object is put back first, so the
// catalog is byte for byte as it was (as far as the disk allows) when the
// error is shown. Requires: the catalog is open for writing.
class InPlaceChanges {
 public:
  explicit InPlaceChanges(Program& p) : p_(p) {}
  // Writes record n. Failure: the records written so far are put back, then
  // ProgramError (place::kCatalogWrite).
  void write(int n, const CatalogRecord& record);
  // Makes the changes durable. When the sync fails every change is in the
  // file already: the result is ok with a warning (for showWarning).
  Status sync();

 private:
  Program& p_;
  std::vector<std::pair<int, CatalogRecord>> before_;  // each record changed, as it was first
};

// The error code the common error handler shows for a file failure.
int errorCodeFor(FileError error);

}  // namespace dk
