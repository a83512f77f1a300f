#pragma once
// Direct-access files of fixed 87-byte records, read and written by record
// number. Handles on one host file share one in-memory copy of it, kept equal
// to the file on every write (write-through), so that two handles always agree
// and reading a record is a memory copy.
//
// Handles are made by DosFiles (platform/dos_files.h), which also closes them all.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace dk {

// The length of one record. Stored catalog files depend on it.
constexpr int kRecordLength = 87;
using RecordBytes = std::array<char, kRecordLength>;

// Record numbers run from 1 to this; a 16-bit record counter never goes past it.
constexpr int kMaxRecordNumber = 65535;

// Why a file operation failed. None is success.
enum class FileError {
  None,
  NotFound,         // no such file (or its drive folder does not exist yet)
  BadName,          // a name DOS would refuse; it never reached a host path
  NotReady,         // the drive does not exist or cannot be reached
  WriteProtected,   // the file or its drive can only be read
  DiskFull,         // no room left, or a write that went only part of the way
  DeviceIo,         // any other read or write failure of the host
  BadRecordNumber,  // a record number outside 1..kMaxRecordNumber
  NotAFile,         // the name belongs to a folder, a device or a pipe
  Closed,           // the handle was closed
  Locked,           // another program holds a lock on the file
};

// A short English description of an error, for messages and test output.
const char* fileErrorText(FileError error);

// The FileError a failed system call's errno stands for: the one map that
// every file operation of the platform uses.
FileError fileErrorFromErrno(int err);

// Faults the tests inject. The hook is asked before each operation on a host
// file; whatever it answers happens instead of (or, for ShortWrite, part of)
// the operation.
enum class FileOp { Open, Write, Sync, Rename };
enum class InjectedFault {
  None,        // carry on normally
  NotReady,    // the operation fails as if the drive were not ready
  DiskFull,    // a write or a create fails with nothing written
  ShortWrite,  // a write stops part of the way and reports the disk full
  IoError,     // the operation fails with an input/output error, nothing written
};
using FaultHook = std::function<InjectedFault(FileOp op, const std::string& hostPath)>;

// One open host file and its in-memory copy, shared by every handle on it.
// Made and looked up by DosFiles; the host file closes with the last handle.
struct SharedFileCopy {
  int fd = -1;
  bool writable = false;
  std::string hostPath;
  uint64_t device = 0, inode = 0;   // identity of the host file
  std::string bytes;                // the file's contents, at most kMaxRecordNumber records
  std::shared_ptr<FaultHook> hook;  // may be empty
  int lockMode = 0;                 // 0 none, 1 shared, 2 exclusive: the flock this process holds

  SharedFileCopy() = default;
  SharedFileCopy(const SharedFileCopy&) = delete;
  SharedFileCopy& operator=(const SharedFileCopy&) = delete;
  ~SharedFileCopy();

  // Reads the whole file (up to kMaxRecordNumber records) into `bytes`.
  FileError reload();
  // Takes the advisory lock again after the descriptor changed (lockMode kept).
  FileError relock();
  // Asks the hook about an operation on this file.
  InjectedFault fault(FileOp op) const;
};

class RecordFile {
 public:
  explicit RecordFile(std::shared_ptr<SharedFileCopy> copy);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Reads record n into `out`. A record wholly or partly past the end of the
  // file reads as NUL bytes where the file has none. Fails (leaving `out` all
  // NUL) only for a closed handle or a record number outside 1..kMaxRecordNumber.
  FileError read(int n, RecordBytes& out) const;

  // Writes record n; past the end the file grows (records in between read as
  // NUL bytes). On failure the in-memory copy is reloaded from the file, so it
  // still shows exactly what the file holds.
  FileError write(int n, const RecordBytes& in);

  // Writes `records` (whole records, one after another) as records n, n + 1,
  // ...: what as many calls of write() would do, the fault hook asked once
  // for each record, in one system call when none is refused.
  FileError writeRun(int n, std::string_view records);

  // Makes every record written so far durable (fsync).
  FileError sync();

  // Whole or partial records the file holds, and its length in bytes.
  int recordCount() const;
  size_t byteLength() const;

  // Cuts the file back to `length` bytes when it is longer (a failed append
  // leaves no partial record behind). Never lengthens it.
  FileError truncate(size_t length);

  // Takes an advisory lock on the host file for this process, without
  // waiting: shared, or exclusive when `exclusive`. A lock this process holds
  // already is kept or raised to exclusive. Locked when another program holds
  // one that conflicts. The lock goes when the last handle on the file closes.
  FileError lock(bool exclusive);
  // Who holds a lock on the file ("process 1234 (dirkeep)"), or "" when it
  // cannot be known.
  std::string lockHolder() const;
  bool isOpen() const { return copy_ != nullptr; }
  bool writable() const;
  // The host file behind the handle ("" once closed).
  std::string hostPath() const;

  // Closes this handle; the host file is closed with its last handle.
  void close();

 private:
  // Writes `size` bytes (whole records, or part of one) at record n, with
  // the hook's answer for it already taken. On failure the copy is reloaded.
  FileError writeBytes(int n, const char* data, size_t size, InjectedFault fault);

  std::shared_ptr<SharedFileCopy> copy_;
};

}  // namespace dk
