#pragma once
// Direct-access files of fixed 87-byte records, read and written by record
// number. Handles on one host file share one in-memory copy of it, kept equal
// to the file on every write (write-through), so that two handles always agree
// and reading a record is a memory copy.
//
// Handles are made by DosFiles (platform/dos_files.h), which also closes them all.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_files.h"
#include "platform/status.h"

namespace dk {

// The length of one record. Stored catalog files depend on it.
constexpr int kRecordLength = 87;
using RecordBytes = std::array<char, kRecordLength>;

// Record numbers run from 1 to this; a 16-bit record counter never goes past it.
constexpr int kMaxRecordNumber = 65535;

// How a handle locks its host file (flock), so that two programs never write
// one file at once.
enum class FileLock { None, Shared, Exclusive };

// One open host file and its in-memory copy, shared by every handle on it.
// Made and looked up by DosFiles; the host file closes with the last handle.
struct SharedFileCopy {
  HostFiles* host = nullptr;
  int fd = -1;
  bool writable = false;
  std::string hostPath;
  HostFileInfo loaded;  // the file as it was when `bytes` were last read from it
  std::string bytes;    // the file's contents, at most kMaxRecordNumber records
  // Not ok once the copy no longer stands for the file (a reload that
  // failed): every later read and write of every handle fails with it.
  Status broken;
  FileLock lockMode = FileLock::None;  // the flock this process holds on `fd`

  SharedFileCopy() = default;
  SharedFileCopy(const SharedFileCopy&) = delete;
  SharedFileCopy& operator=(const SharedFileCopy&) = delete;
  ~SharedFileCopy();

  // Reads the whole file (up to kMaxRecordNumber records) into `bytes`: its
  // size from fstat, then one read. On failure the copy is broken (see
  // `broken`) and says so; on success it stands for the file again.
  Status reload();
  // Reads the file again when it is not the one last read (its size or
  // modification time changed, or the copy is broken).
  Status reloadIfChanged();
  // Takes lockMode's lock on `fd`, without waiting.
  Status relock();
  // Takes `want` (or keeps a stronger lock this process holds). A lock taken
  // afresh is followed by reloadIfChanged(): what another program wrote
  // before the lock was held is seen.
  Status lock(FileLock want);
};

// Who holds a lock on the host file (device, inode): "process 1234
// (dirkeep)", or "" when it cannot be known.
std::string lockHolderOf(uint64_t device, uint64_t inode);

class RecordFile {
 public:
  explicit RecordFile(std::shared_ptr<SharedFileCopy> copy);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Every call below fails with FileError::Closed on a closed handle, and
  // with the copy's `broken` status once its copy no longer stands for the
  // file. A failure carries the errno of the system call behind it.

  // Reads record n into `out`. A record wholly or partly past the end of the
  // file reads as NUL bytes where the file has none. Fails (leaving `out` all
  // NUL) for a record number outside 1..kMaxRecordNumber.
  Status read(int n, RecordBytes& out) const;

  // Writes record n; past the end the file grows (records in between read as
  // NUL bytes). On failure the in-memory copy is reloaded from the file, so it
  // still shows exactly what the file holds (or, when that fails, is broken).
  Status write(int n, const RecordBytes& in);

  // Writes `records` (whole records, one after another) as records n, n + 1,
  // ... in one system call: what as many calls of write() would do.
  Status writeRun(int n, std::string_view records);

  // Makes every record written so far durable (fsync).
  Status sync();

  // Whole or partial records the file holds, and its length in bytes.
  int recordCount() const;
  size_t byteLength() const;

  // Cuts the file back to `length` bytes when it is longer (a failed append
  // leaves no partial record behind). Never lengthens it.
  Status truncate(size_t length);

  // Takes an advisory lock on the host file for this process, without
  // waiting: shared, or exclusive when `exclusive`. A lock this process holds
  // already is kept or raised to exclusive. Locked when another program holds
  // one that conflicts. A lock taken afresh reads the file again when it
  // changed since it was read. The lock goes when the last handle closes.
  Status lock(bool exclusive);
  // Who holds a lock on the file ("process 1234 (dirkeep)"), or "" when it
  // cannot be known.
  std::string lockHolder() const;
  // Whether the copy no longer stands for the file (a reload failed).
  bool broken() const { return copy_ && !copy_->broken.isOk(); }
  bool isOpen() const { return copy_ != nullptr; }
  bool writable() const;
  // The host file behind the handle ("" once closed).
  std::string hostPath() const;

  // Removes the host file when it is empty and the name still stands for
  // it (a file a failed command made and left empty). Requires: the handle
  // holds the file's exclusive lock, so that nobody else has written it.
  Status removeIfEmpty();

  // Closes this handle; the host file is closed with its last handle.
  void close();

 private:
  // Writes `size` bytes (whole records) at record n. On failure the copy is reloaded.
  Status writeBytes(int n, const char* data, size_t size);
  // Closed, broken, or ok.
  Status usable() const;

  std::shared_ptr<SharedFileCopy> copy_;
};

}  // namespace dk
