#include "platform/record_file.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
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
  }
  return "unknown error";
}

namespace {

constexpr size_t kMaxBytes = static_cast<size_t>(kMaxRecordNumber) * kRecordLength;

FileError errorFromErrno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return FileError::WriteProtected;
    case ENOENT:
      return FileError::NotFound;
    default:
      return FileError::DeviceIo;
  }
}

// Writes all of `size` bytes at `offset`, going on after partial writes.
FileError writeAll(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errorFromErrno(errno);
    }
    if (n == 0) return FileError::DiskFull;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return FileError::None;
}

}  // namespace

SharedFileCopy::~SharedFileCopy() {
  if (fd >= 0) ::close(fd);
}

InjectedFault SharedFileCopy::fault(FileOp op) const {
  if (!hook || !*hook) return InjectedFault::None;
  return (*hook)(op, hostPath);
}

FileError SharedFileCopy::reload() {
  std::string loaded;
  char chunk[65536];
  while (loaded.size() < kMaxBytes) {
    size_t want = std::min(sizeof chunk, kMaxBytes - loaded.size());
    ssize_t n = ::pread(fd, chunk, want, static_cast<off_t>(loaded.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError::DeviceIo;
    }
    if (n == 0) break;
    loaded.append(chunk, static_cast<size_t>(n));
  }
  bytes = std::move(loaded);
  return FileError::None;
}

RecordFile::RecordFile(std::shared_ptr<SharedFileCopy> copy) : copy_(std::move(copy)) {}
RecordFile::~RecordFile() = default;

FileError RecordFile::read(int n, RecordBytes& out) const {
  out.fill('\0');
  if (!copy_) return FileError::Closed;
  if (n < 1 || n > kMaxRecordNumber) return FileError::BadRecordNumber;
  size_t offset = static_cast<size_t>(n - 1) * kRecordLength;
  const std::string& bytes = copy_->bytes;
  if (offset < bytes.size()) {
    size_t have = std::min<size_t>(kRecordLength, bytes.size() - offset);
    std::memcpy(out.data(), bytes.data() + offset, have);
  }
  return FileError::None;
}

FileError RecordFile::write(int n, const RecordBytes& in) {
  if (!copy_) return FileError::Closed;
  if (n < 1 || n > kMaxRecordNumber) return FileError::BadRecordNumber;
  if (!copy_->writable) return FileError::WriteProtected;
  off_t offset = static_cast<off_t>(n - 1) * kRecordLength;
  FileError result = FileError::None;
  switch (copy_->fault(FileOp::Write)) {
    case InjectedFault::NotReady:
      return FileError::NotReady;
    case InjectedFault::DiskFull:
      return FileError::DiskFull;
    case InjectedFault::ShortWrite:
      writeAll(copy_->fd, in.data(), kRecordLength / 2, offset);
      result = FileError::DiskFull;
      break;
    case InjectedFault::None:
      result = writeAll(copy_->fd, in.data(), kRecordLength, offset);
      break;
  }
  if (result != FileError::None) {
    // Whatever reached the file, the copy shows it.
    copy_->reload();
    return result;
  }
  std::string& bytes = copy_->bytes;
  size_t end = static_cast<size_t>(offset) + kRecordLength;
  if (bytes.size() < end) bytes.resize(end, '\0');
  std::memcpy(bytes.data() + offset, in.data(), kRecordLength);
  return FileError::None;
}

FileError RecordFile::sync() {
  if (!copy_) return FileError::Closed;
  if (!copy_->writable) return FileError::None;
  switch (copy_->fault(FileOp::Sync)) {
    case InjectedFault::NotReady:
      return FileError::NotReady;
    case InjectedFault::DiskFull:
    case InjectedFault::ShortWrite:
      return FileError::DiskFull;
    case InjectedFault::None:
      break;
  }
  while (::fsync(copy_->fd) != 0) {
    if (errno != EINTR) return errorFromErrno(errno);
  }
  return FileError::None;
}

int RecordFile::recordCount() const {
  if (!copy_) return 0;
  return static_cast<int>((copy_->bytes.size() + kRecordLength - 1) / kRecordLength);
}

bool RecordFile::writable() const { return copy_ && copy_->writable; }

std::string RecordFile::hostPath() const { return copy_ ? copy_->hostPath : std::string(); }

void RecordFile::close() { copy_.reset(); }

}  // namespace dk
