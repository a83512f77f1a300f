#include "platform/status.h"

#include <errno.h>

#include <cstring>

namespace dk {

const char* fileErrorText(FileError error) {
  switch (error) {
    case FileError::None:
      return "no error";
    case FileError::NotFound:
      return "file not found";
    case FileError::BadName:
      return "bad file name";
    case FileError::NotReady:
      return "drive not ready";
    case FileError::WriteProtected:
      return "write protected";
    case FileError::DiskFull:
      return "disk full";
    case FileError::DeviceIo:
      return "device input/output error";
    case FileError::BadRecordNumber:
      return "bad record number";
    case FileError::NotAFile:
      return "not a file";
    case FileError::Closed:
      return "file closed";
    case FileError::Locked:
      return "in use by another program";
    case FileError::TooLarge:
      return "file too large";
    case FileError::Unstorable:
      return "sector cannot hold data";
  }
  return "unknown error";
}

FileError fileErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return FileError::None;
    case ENOENT:
      return FileError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::WriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::DiskFull;
    case EISDIR:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case ELOOP:
      return FileError::NotAFile;
    case ENOMEDIUM:
      return FileError::NotReady;
    case EWOULDBLOCK:
      return FileError::Locked;
    default:
      return FileError::DeviceIo;
  }
}

std::string Status::toString() const {
  if (isOk()) return warning_.empty() ? "ok" : "ok: " + warning_;
  std::string text = message_;
  if (fileError_ != FileError::None) {
    if (!text.empty()) text += ": ";
    text += fileErrorText(fileError_);
  }
  if (errno_ != 0) text += std::string(" (") + std::strerror(errno_) + ")";
  return text;
}

}  // namespace dk
