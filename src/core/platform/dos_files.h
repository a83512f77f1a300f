#pragma once
// DOS files on host folders. Each drive letter A-F is a folder (DriveMap); a
// DOS name is 8.3 and upper case, looked up in its folder without regard to
// case, as DOS would see it: an existing file keeps its host name, a new one
// is created in capitals. A name DOS would refuse never reaches a host path;
// the caller gets FileError::BadName. Nothing outside the drive's folder is
// ever reached. A drive folder whose mode bits allow no write is read only,
// for root too: its files open for reading only and take no new file.
//
// Every system call goes through the HostFiles given (the host's own file
// system unless a test wraps it).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_map.h"
#include "platform/record_file.h"

namespace dk {

// Whether a typed DOS file name may hold `c`: a printable ASCII character
// other than blank, dot and / \ : * ? " < > | + = ; , [ ]. Bytes from 127 up
// are refused: as a host name they would not be valid UTF-8.
bool isDosNameChar(unsigned char c);

// Whether `name` is a DOS file name: 1-8 name characters, optionally a dot
// and 1-3 extension characters, every character taken by isDosNameChar.
bool isValidDosName(std::string_view name);

// Whether `ext` can be the extension of a DOS file name (1-3 characters).
bool isValidDosExtension(std::string_view ext);

class DosFiles {
 public:
  explicit DosFiles(DriveMap drives, HostFiles& host = realHostFiles());
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  const DriveMap& drives() const { return drives_; }
  HostFiles& host() const { return host_; }

  // The existence test: opens the file for reading and closes it at once.
  // Ok when it could be opened; NotFound, BadName, NotReady or NotAFile otherwise.
  Status testExists(char drive, std::string_view dosName);

  struct OpenResult {
    std::shared_ptr<RecordFile> file;  // null on failure
    Status status;
    FileError error = FileError::None;  // status.fileError()
    bool created = false;               // the file was not there: this open made it (empty)
    std::string lockHolder;             // who holds the lock, when it was refused (Locked)
  };
  // Opens a file of 87-byte records for direct access, for reading and
  // writing (read only when the host file or its folder cannot be written;
  // writes then fail with WriteProtected). With createIfMissing an empty file
  // is created (and the drive's folder with it) when there is none, and the
  // folder synced so that the new name survives a power cut (a failed sync:
  // the file is removed again and the open fails); otherwise a missing file
  // is NotFound. Handles on one host file share one copy of it.
  //
  // With `lock` the lock is taken before the file is read, and on the file
  // the name stands for once the lock is held (one renamed over it meanwhile
  // is opened again), so the copy is what the file holds under the lock.
  // Locked (lockHolder set) when another program holds a lock that conflicts.
  OpenResult openRecordFile(char drive, std::string_view dosName, bool createIfMissing,
                            FileLock lock = FileLock::None);

  // The DOS names (in capitals, sorted, each once) of the files in the
  // drive's folder whose host names are DOS names, as a directory search of
  // the drive lists them. Empty when the folder is missing or unreadable.
  std::vector<std::string> listNames(char drive) const;

  // The largest file readWholeFile reads.
  static constexpr size_t kWholeFileLimit = size_t{64} << 20;
  // Reads a whole file (sequential input). A file larger than
  // kWholeFileLimit is TooLarge; on any failure `out` is empty.
  Status readWholeFile(char drive, std::string_view dosName, std::string& out);

  // Replaces a file as a whole, safely: the new contents are written beside
  // it under a name DOS cannot see (created afresh, never through a link; a
  // stale one the program left is removed first, anything else there is
  // refused), synced, and renamed into place.
  // A failure before the rename is "not replaced": the old file is exactly as
  // it was, the side file is removed. Once the rename is done the file is
  // replaced and the result is ok; a failure after it (the folder's sync,
  // opening the new file for the handles open on the old one, locking or
  // reading it) is the warning of that success, and a handle whose copy
  // could not be read again is broken. Handles open on the file see the
  // new contents afterwards, under the lock they held.
  Status replaceFile(char drive, std::string_view dosName, std::string_view contents);

  // Closes every handle this object opened (handles already closed are skipped).
  void closeAll();

  // The host path a DOS name stands for (the existing file, whatever its
  // case, or the name in capitals); "" with `error` set when it has none,
  // and `systemError` (when given) the errno of the call that failed, or 0.
  std::string hostPathFor(char drive, std::string_view dosName, FileError& error, bool createFolder,
                          int* systemError = nullptr);

 private:
  // The existing file opened for reading: its descriptor, or -1 with `status` set.
  int openExistingForReading(char drive, std::string_view dosName, Status& status);
  // Opens `path` (a regular file only, never blocking on a pipe, never
  // through a link): the descriptor and its stat, or -1 and why not.
  int openRegular(const std::string& path, int flags, HostFileInfo& info, Status& status);
  bool folderWritable(char drive);
  std::shared_ptr<SharedFileCopy> findCopy(uint64_t device, uint64_t inode);
  // Makes the names in the drive's folder durable (fsync of the folder): a
  // file created or renamed there is there after a power cut.
  Status syncFolder(char drive);
  // The rename is done: the folder synced, the handles on the old file moved
  // to the new one. The warning of anything that failed, or "".
  std::string afterRename(char drive, const std::string& target);

  DriveMap drives_;
  HostFiles& host_;
  std::vector<std::weak_ptr<RecordFile>> handles_;
  std::vector<std::weak_ptr<SharedFileCopy>> copies_;
};

}  // namespace dk
