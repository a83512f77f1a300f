#pragma once
// The one error value of the program: success, or what went wrong, the errno
// of the system call behind it where there is one, and a message naming the
// file. The platform's file classes return it; Catalog passes it up with its
// own words; the interactive shells turn it into their screens and error
// codes, the subcommands into standard error and an exit status.
//
// A success may carry a warning: the work is done and is in the file, but
// something after it failed (the last sync, reading the new file back).
#include <string>
#include <utility>

namespace dk {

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
  TooLarge,         // the file is larger than the program reads
  Unstorable,       // the image cannot hold bytes there (an ImageDisk sector that was bad or never read)
};

// A short English description of an error, for messages and test output.
const char* fileErrorText(FileError error);

// The FileError a failed system call's errno stands for: the one map from a
// host failure (real or injected by a test) to an error.
FileError fileErrorFromErrno(int err);

class [[nodiscard]] Status {
 public:
  enum class Code {
    Ok,
    FileFailure,     // a file operation failed; fileError() says how
    NotFound,        // the catalog does not exist (or its name cannot exist)
    CountsDisagree,  // the header does not describe the records the file holds
    CatalogFull,     // the entries would pass the limit of a catalog; nothing was written
    InUse,           // another program holds the catalog
    // Why a diskette image was not read (the message names it):
    NotFat,         // it holds no FAT12/FAT16 volume
    ImageTooLarge,  // it unpacks past the most a diskette may hold
    NoLibrary,      // it is packed, and libarchive cannot be loaded
    Damaged,        // its archive is damaged; the message gives libarchive's reason
  };

  Status() = default;  // success
  static Status ok() { return {}; }
  // Success, with a warning for the user: the work is done, `warning` says what failed after it.
  static Status okWithWarning(std::string warning) {
    Status s;
    s.warning_ = std::move(warning);
    return s;
  }
  static Status fileFailure(FileError error, std::string message, int err = 0) {
    return {error == FileError::Locked ? Code::InUse : Code::FileFailure, error, std::move(message), err};
  }
  // The failure a system call's errno stands for (fileErrorFromErrno).
  static Status fromErrno(int err, std::string message) {
    return fileFailure(fileErrorFromErrno(err), std::move(message), err);
  }
  static Status notFound(std::string message) {
    return {Code::NotFound, FileError::NotFound, std::move(message), 0};
  }
  static Status countsDisagree(std::string message) {
    return {Code::CountsDisagree, FileError::None, std::move(message), 0};
  }
  static Status catalogFull(std::string message) {
    return {Code::CatalogFull, FileError::None, std::move(message), 0};
  }
  static Status inUse(std::string message) { return {Code::InUse, FileError::None, std::move(message), 0}; }
  // An image refused for one of the reasons NotFat..Damaged.
  static Status refused(Code code, std::string message) {
    return {code, FileError::None, std::move(message), 0};
  }

  bool isOk() const { return code_ == Code::Ok; }
  Code code() const { return code_; }
  // The file error behind FileFailure and NotFound; None for the other codes.
  FileError fileError() const { return fileError_; }
  // The errno of the system call that failed, or 0.
  int errnoValue() const { return errno_; }
  const std::string& message() const { return message_; }
  // The warning of a success; "" when there is none.
  const std::string& warning() const { return warning_; }
  bool hasWarning() const { return !warning_.empty(); }

  // The same failure told with another message (the code, file error and
  // errno kept): a caller names the file in its own words. A success is kept
  // as it is.
  Status withMessage(std::string message) const {
    if (isOk()) return *this;
    Status s = *this;
    s.message_ = std::move(message);
    return s;
  }

  // "ok" (or "ok: " and the warning), or the message with the file error's
  // text and the system's words for the errno after it.
  std::string toString() const;

 private:
  Status(Code code, FileError error, std::string message, int err)
      : code_(code), fileError_(error), errno_(err), message_(std::move(message)) {}

  Code code_ = Code::Ok;
  FileError fileError_ = FileError::None;
  int errno_ = 0;
  std::string message_;
  std::string warning_;
};

}  // namespace dk
