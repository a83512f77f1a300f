#pragma once
// DOS files on host folders. Each drive letter A-F is a folder (DriveMap); a
// DOS name is 8.3 and upper case, looked up in its folder without regard to
// case, as DOS would see it: an existing file keeps its host name, a new one
// is created in capitals. A name DOS would refuse never reaches a host path;
// the caller gets FileError::BadName. Nothing outside the drive's folder is
// ever reached.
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
  explicit DosFiles(DriveMap drives);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  const DriveMap& drives() const { return drives_; }

  // Faults for tests: asked before every open, write, sync and rename.
  void setFaultHook(FaultHook hook);

  // The existence test: opens the file for reading and closes it at once.
  // None when it could be opened; NotFound, BadName, NotReady or NotAFile otherwise.
  FileError testExists(char drive, std::string_view dosName);

  struct OpenResult {
    std::shared_ptr<RecordFile> file;  // null on failure
    FileError error = FileError::None;
  };
  // Opens a file of 87-byte records for direct access, for reading and
  // writing (read only when the host file cannot be written; writes then fail
  // with WriteProtected). With createIfMissing an empty file is created (and
  // the drive's folder with it) when there is none; otherwise a missing file
  // is NotFound. Handles on one host file share one copy of it.
  OpenResult openRecordFile(char drive, std::string_view dosName, bool createIfMissing);

  // The DOS names (in capitals, sorted, each once) of the files in the
  // drive's folder whose host names are DOS names, as a directory search of
  // the drive lists them. Empty when the folder is missing or unreadable.
  std::vector<std::string> listNames(char drive) const;

  // Reads a whole file (sequential input), at most 64 MiB.
  FileError readWholeFile(char drive, std::string_view dosName, std::string& out);

  // Replaces a file as a whole, safely: the new contents are written beside
  // it under a name DOS cannot see, synced, and renamed into place. On any
  // failure the old file is left exactly as it was and the side file is
  // removed. Handles open on the file see the new contents afterwards.
  FileError replaceFile(char drive, std::string_view dosName, std::string_view contents);

  // Closes every handle this object opened (handles already closed are skipped).
  void closeAll();

  // The host path a DOS name stands for (the existing file, whatever its
  // case, or the name in capitals); "" with `error` set when it has none.
  std::string hostPathFor(char drive, std::string_view dosName, FileError& error, bool createFolder);

 private:
  // The existing file opened for reading: its descriptor, or -1 with `error` set.
  int openExistingForReading(char drive, std::string_view dosName, FileError& error);
  std::shared_ptr<SharedFileCopy> findCopy(uint64_t device, uint64_t inode);

  DriveMap drives_;
  std::shared_ptr<FaultHook> hook_;
  std::vector<std::weak_ptr<RecordFile>> handles_;
  std::vector<std::weak_ptr<SharedFileCopy>> copies_;
};

}  // namespace dk
