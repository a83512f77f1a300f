#pragma once
// A catalog file DKEEPFIL.<ext> on one drive, as a value: its three header
// counts, its records by number, appending a diskette and replacing it whole.
// Every operation returns a Status and none of them touches the screen; the
// interactive commands and the batch subcommands are shells around it.
//
// Several Catalog objects may be open at once (concatenation reads two and
// writes a third). Each holds the catalog's lock from open to close: shared
// for reading, exclusive for writing, so two programs never write one catalog
// at the same time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog_record.h"
#include "catalog/status.h"

namespace dk {

// "DKEEPFIL.ABC" for the extension "ABC " (trailing blanks are not part of the name).
std::string catalogDosName(std::string_view ext);

class DosFiles;

enum class CatalogUse {
  MustExist,  // a missing catalog is NotFound
  // A missing catalog is created as an empty file (nothing is written to
  // it); when nothing has been written to it by close(), it is removed again
  // (writeEmptyCatalog makes it a catalog of no entries that stays).
  CreateIfMissing,
};

enum class CatalogAccess {
  Read,   // shared lock: listings, sorts, searches
  Write,  // exclusive lock: every command that changes the catalog
};

class Catalog {
 public:
  // Opens DKEEPFIL.<ext> on `drive` (A-F) and loads the header counts. `ext`
  // is the extension as the user typed it (1-3 characters; trailing blanks are
  // ignored); one DOS would refuse is NotFound, and never reaches a path.
  // The lock is taken before anything is read, so the counts and records are
  // what the file holds under the lock (another program that wrote it while
  // this one waited to open is seen), and on the file the name stands for
  // when the lock is held (not one another program renamed a new file over).
  // Failure: NotFound, InUse (another program holds a lock that conflicts), or
  // FileFailure (NotReady, WriteProtected for Write access on a read-only
  // catalog or drive, ...). On failure `out` is left empty.
  static Status open(DosFiles& files, char drive, std::string_view ext, CatalogUse use, CatalogAccess access,
                     std::unique_ptr<Catalog>& out);

  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  char drive() const { return drive_; }
  // The extension without trailing blanks ("ABC"), and "DKEEPFIL.ABC".
  const std::string& extension() const { return ext_; }
  std::string dosName() const;

  // The counts of the header record as last read or written through this object.
  const HeaderCounts& counts() const { return counts_; }
  // Reads record 1 again into counts().
  Status reloadCounts();

  // Whole or partial records the file holds.
  int recordCount() const;
  // Whole records the file holds: a command that rewrites records in place
  // stops before a partial last record, which it could only pad.
  int wholeRecordCount() const;

  // Record n (1-65535). Past the end of the file the bytes are NUL.
  // Reading is a copy from the shared in-memory image of the file: no disk access.
  Status read(int n, CatalogRecord& out) const;
  // Writes record n; past the end the file grows. A write that fails part of
  // the way over a record the file held puts the old record back (as far as
  // the disk allows): a record is never left half old and half new.
  // Requires: Write access.
  Status write(int n, const CatalogRecord& record);
  // Writes record 1 with `counts` and takes them as counts(). Requires: Write access.
  Status writeHeader(const HeaderCounts& counts);
  // Makes every record written so far durable.
  Status sync();

  // Whether the file is one that entries can be appended to: an empty file (or
  // the header of an empty catalog alone), or
  // a header whose counts agree (labels + filenames = total, each at least 0,
  // total at most the limit) followed by the records it counts and the end
  // record. CountsDisagree otherwise.
  // The header is checked every time; the records it counts are checked once
  // and what was found is kept: a later check (every append makes one) reads
  // them again only when the header or the file's length changed, or a
  // record was written through this object other than by an append. Records
  // changed through another Catalog on the same file are not seen again.
  Status checkAppendable() const;

  // Makes an empty file a whole catalog of no entries: the header with zero
  // counts, then the end record, synced. A file that holds the header of an
  // empty catalog alone gets its end record. Any other file is left as it is.
  // Failure: the file is cut back to what it held. Requires: Write access.
  Status writeEmptyCatalog();

  // Appends one diskette: its file records, then its volume-label record,
  // behind the last counted entry; then the end record and the header with the
  // new counts. The records and the end record are synced before the header
  // that counts them, and the header is synced too. A catalog that is not
  // appendable is CountsDisagree; one the diskette would carry past
  // kMaxTotalCount entries is CatalogFull. In both cases nothing is written.
  // Either the result is a failure and the file is byte for byte what it was
  // (as far as the disk allows putting it back), or the entries are in the
  // catalog and the result is ok; when the last sync, after the header that
  // counts them, fails, the ok carries a warning. Requires: Write access.
  Status appendDiskette(const std::vector<CatalogRecord>& fileRecords, const CatalogRecord& labelRecord);

  // Appends several diskettes at once, each given as its entries in catalog
  // order (file records, then the volume-label record): one sync for the
  // records, then the header. Same refusals as appendDiskette, checked for
  // the whole group before anything is written.
  Status appendEntries(const std::vector<CatalogRecord>& entries);

  // Replaces the whole file by `records` (record 1, the header, first),
  // safely: written beside the old file, synced, renamed into place. A failure
  // before the rename leaves the old catalog as it was (not replaced); once the
  // new file is in place the result is ok, with a warning when something after
  // the rename failed (the folder's sync, reading the new file back; the handle
  // then refuses further reads and writes). counts() are the new header's.
  // Requires: Write access.
  Status replaceAll(const std::vector<CatalogRecord>& records);

  // Makes a new catalog DKEEPFIL.<ext> on `drive` holding `records` (record 1,
  // the header, first), safely: written beside it under a name DOS cannot
  // see, synced, and renamed into place, so that no empty or partial catalog
  // is ever seen there, whatever stops the program part-way. For a catalog
  // that is not there yet (open it with MustExist first: NotFound). Failure:
  // NotFound for an extension DOS would refuse, FileFailure otherwise, and
  // nothing is left behind.
  static Status createWhole(DosFiles& files, char drive, std::string_view ext,
                            const std::vector<CatalogRecord>& records);

  // Releases the lock and the file. Later calls fail with FileFailure(Closed).
  void close();
  bool isOpen() const;
  bool writable() const;

 private:
  Catalog(DosFiles& files, char drive, std::string ext, std::shared_ptr<RecordFile> file,
          CatalogAccess access, bool created);

  DosFiles& files_;
  char drive_;
  std::string ext_;
  std::shared_ptr<RecordFile> file_;
  CatalogAccess access_;
  bool created_;  // this object made the file (CreateIfMissing)
  HeaderCounts counts_;
  // The file as checkAppendable last found it appendable: its length and
  // header (total < 0: nothing kept).
  struct Checked {
    int total = -1;
    size_t length = 0;
    RecordBytes header{};
  };
  mutable Checked checked_;
};

}  // namespace dk
