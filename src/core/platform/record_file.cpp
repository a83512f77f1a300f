#include "platform/record_file.h"

#include <errno.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/write_all.h"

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
  }
  return "unknown error";
}

FileError fileErrorFromErrno(int err) {
  switch (err) {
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
    case EWOULDBLOCK:
      return FileError::Locked;
    default:
      return FileError::DeviceIo;
  }
}

namespace {

constexpr size_t kMaxBytes = static_cast<size_t>(kMaxRecordNumber) * kRecordLength;

// Writes all of `size` bytes at `offset`.
FileError writeRecordBytes(int fd, const char* data, size_t size, off_t offset) {
  const int err = writeAll(fd, data, size, offset);
  return err == 0 ? FileError::None : fileErrorFromErrno(err);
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
  return writeBytes(n, in.data(), kRecordLength, copy_->fault(FileOp::Write));
}

FileError RecordFile::writeRun(int n, std::string_view records) {
  if (!copy_) return FileError::Closed;
  const size_t count = records.size() / kRecordLength;
  if (count == 0) return FileError::None;
  if (n < 1 || static_cast<size_t>(n) + count - 1 > static_cast<size_t>(kMaxRecordNumber))
    return FileError::BadRecordNumber;
  if (!copy_->writable) return FileError::WriteProtected;
  // The records before the first one the hook refuses go out in one write.
  size_t clean = 0;
  InjectedFault fault = InjectedFault::None;
  while (clean < count && (fault = copy_->fault(FileOp::Write)) == InjectedFault::None) ++clean;
  if (clean > 0) {
    const FileError e = writeBytes(n, records.data(), clean * kRecordLength, InjectedFault::None);
    if (e != FileError::None || clean == count) return e;
  }
  return writeBytes(n + static_cast<int>(clean), records.data() + clean * kRecordLength, kRecordLength,
                    fault);
}

FileError RecordFile::writeBytes(int n, const char* data, size_t size, InjectedFault fault) {
  off_t offset = static_cast<off_t>(n - 1) * kRecordLength;
  FileError result = FileError::None;
  switch (fault) {
    case InjectedFault::NotReady:
      return FileError::NotReady;
    case InjectedFault::DiskFull:
      return FileError::DiskFull;
    case InjectedFault::IoError:
      return FileError::DeviceIo;
    case InjectedFault::ShortWrite:
      writeRecordBytes(copy_->fd, data, kRecordLength / 2, offset);
      result = FileError::DiskFull;
      break;
    case InjectedFault::None:
      result = writeRecordBytes(copy_->fd, data, size, offset);
      break;
  }
  if (result != FileError::None) {
    // Whatever reached the file, the copy shows it; a copy that cannot be
    // read again no longer stands for the file, and the handle says so.
    if (copy_->reload() != FileError::None) copy_->bytes.clear();
    return result;
  }
  std::string& bytes = copy_->bytes;
  size_t end = static_cast<size_t>(offset) + size;
  if (bytes.size() < end) bytes.resize(end, '\0');
  std::memcpy(bytes.data() + offset, data, size);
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
    case InjectedFault::IoError:
      return FileError::DeviceIo;
    case InjectedFault::None:
      break;
  }
  while (::fsync(copy_->fd) != 0) {
    if (errno != EINTR) return fileErrorFromErrno(errno);
  }
  return FileError::None;
}

int RecordFile::recordCount() const {
  if (!copy_) return 0;
  return static_cast<int>((copy_->bytes.size() + kRecordLength - 1) / kRecordLength);
}

size_t RecordFile::byteLength() const { return copy_ ? copy_->bytes.size() : 0; }

FileError RecordFile::truncate(size_t length) {
  if (!copy_) return FileError::Closed;
  if (copy_->bytes.size() <= length) return FileError::None;
  if (!copy_->writable) return FileError::WriteProtected;
  while (::ftruncate(copy_->fd, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return fileErrorFromErrno(errno);
  }
  copy_->bytes.resize(length);
  return FileError::None;
}

FileError SharedFileCopy::relock() {
  if (lockMode == 0) return FileError::None;
  int how = (lockMode == 2 ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd, how) != 0) {
    if (errno != EINTR) return fileErrorFromErrno(errno);
  }
  return FileError::None;
}

FileError RecordFile::lock(bool exclusive) {
  if (!copy_) return FileError::Closed;
  int want = exclusive ? 2 : 1;
  if (copy_->lockMode >= want) return FileError::None;
  int before = copy_->lockMode;
  copy_->lockMode = want;
  FileError e = copy_->relock();
  if (e != FileError::None) copy_->lockMode = before;
  return e;
}

std::string RecordFile::lockHolder() const {
  if (!copy_) return {};
  // /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; the
  // device is major:minor in hex, the inode in decimal.
  FILE* f = std::fopen("/proc/locks", "re");
  if (f == nullptr) return {};
  const auto dev = static_cast<dev_t>(copy_->device);
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(dev), minor(dev),
                static_cast<unsigned long long>(copy_->inode));
  std::string holder;
  char line[256];
  while (holder.empty() && std::fgets(line, sizeof line, f) != nullptr) {
    char kind[16], mode[16], rw[16], id[64];
    long pid = 0;
    if (std::sscanf(line, "%*[^:]: %15s %15s %15s %ld %63s", kind, mode, rw, &pid, id) != 5) continue;
    if (std::strcmp(kind, "FLOCK") != 0 || std::strcmp(id, wanted) != 0 || pid <= 0) continue;
    holder = "process " + std::to_string(pid);
    char commPath[64];
    std::snprintf(commPath, sizeof commPath, "/proc/%ld/comm", pid);
    if (FILE* c = std::fopen(commPath, "re")) {
      char comm[64] = {};
      if (std::fgets(comm, sizeof comm, c) != nullptr) {
        std::string name(comm);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!name.empty()) holder += " (" + name + ")";
      }
      std::fclose(c);
    }
  }
  std::fclose(f);
  return holder;
}

bool RecordFile::writable() const { return copy_ && copy_->writable; }

std::string RecordFile::hostPath() const { return copy_ ? copy_->hostPath : std::string(); }

void RecordFile::close() { copy_.reset(); }

}  // namespace dk
