#include "platform/record_file.h"

#include <errno.h>
#include <sys/file.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/write_all.h"

namespace dk {

namespace {

constexpr size_t kMaxBytes = static_cast<size_t>(kMaxRecordNumber) * kRecordLength;

int flockOperation(FileLock mode) { return (mode == FileLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB; }

}  // namespace

SharedFileCopy::~SharedFileCopy() {
  if (fd >= 0 && host != nullptr) host->close(fd);
}

Status SharedFileCopy::reload() {
  HostFileInfo now;
  if (const int err = host->fstat(fd, now); err != 0)
    return broken = Status::fromErrno(err, "cannot read " + hostPath);
  // The size once, then the whole file in one read (more only if the host
  // hands it over in parts).
  std::string contents(static_cast<size_t>(std::min<uint64_t>(now.size, kMaxBytes)), '\0');
  size_t have = 0;
  while (have < contents.size()) {
    size_t got = 0;
    if (const int err = host->pread(fd, contents.data() + have, contents.size() - have, have, got); err != 0)
      return broken = Status::fromErrno(err, "cannot read " + hostPath);
    if (got == 0) break;  // the file is shorter than fstat said
    have += got;
  }
  contents.resize(have);
  bytes = std::move(contents);
  loaded = now;
  broken = Status::ok();
  return broken;
}

Status SharedFileCopy::reloadIfChanged() {
  HostFileInfo now;
  if (broken.isOk() && host->fstat(fd, now) == 0 && now.unchangedSince(loaded) && now.size == bytes.size())
    return Status::ok();
  return reload();
}

Status SharedFileCopy::relock() {
  if (lockMode == FileLock::None) return Status::ok();
  if (const int err = host->flock(fd, flockOperation(lockMode)); err != 0)
    return Status::fromErrno(err, "cannot lock " + hostPath);
  return Status::ok();
}

Status SharedFileCopy::lock(FileLock want) {
  if (want == FileLock::None || lockMode >= want) return Status::ok();
  const FileLock before = lockMode;
  lockMode = want;
  if (Status s = relock(); !s.isOk()) {
    lockMode = before;
    return s;
  }
  // While no lock was held another program may have written the file.
  return before == FileLock::None ? reloadIfChanged() : Status::ok();
}

RecordFile::RecordFile(std::shared_ptr<SharedFileCopy> copy) : copy_(std::move(copy)) {}
RecordFile::~RecordFile() = default;

Status RecordFile::usable() const {
  if (!copy_) return Status::fileFailure(FileError::Closed, "file closed");
  return copy_->broken;
}

Status RecordFile::read(int n, RecordBytes& out) const {
  // The common case, a whole record of a usable copy, copies no Status.
  if (copy_ && copy_->broken.isOk() && n >= 1 && n <= kMaxRecordNumber) {
    const size_t offset = static_cast<size_t>(n - 1) * kRecordLength;
    const std::string& bytes = copy_->bytes;
    const size_t have = offset < bytes.size() ? std::min<size_t>(kRecordLength, bytes.size() - offset) : 0;
    if (have > 0) std::memcpy(out.data(), bytes.data() + offset, have);
    if (have < kRecordLength) std::memset(out.data() + have, 0, kRecordLength - have);
    return Status::ok();
  }
  out.fill('\0');
  if (Status s = usable(); !s.isOk()) return s;
  return Status::fileFailure(FileError::BadRecordNumber, "record " + std::to_string(n) + " of " + hostPath());
}

Status RecordFile::write(int n, const RecordBytes& in) {
  return writeRun(n, std::string_view(in.data(), in.size()));
}

Status RecordFile::writeRun(int n, std::string_view records) {
  if (Status s = usable(); !s.isOk()) return s;
  const size_t count = records.size() / kRecordLength;
  if (count == 0) return Status::ok();
  if (n < 1 || static_cast<size_t>(n) + count - 1 > static_cast<size_t>(kMaxRecordNumber))
    return Status::fileFailure(FileError::BadRecordNumber,
                               "record " + std::to_string(n) + " of " + hostPath());
  if (!copy_->writable)
    return Status::fileFailure(FileError::WriteProtected, copy_->hostPath + " is read only");
  return writeBytes(n, records.data(), count * kRecordLength);
}

Status RecordFile::writeBytes(int n, const char* data, size_t size) {
  const size_t offset = static_cast<size_t>(n - 1) * kRecordLength;
  if (const int err = writeAll(*copy_->host, copy_->fd, data, size, static_cast<int64_t>(offset)); err != 0) {
    // Whatever reached the file, the copy shows it; a copy that cannot be
    // read again no longer stands for the file, and every handle says so.
    (void)copy_->reload();  // a failed reload is kept in `broken`: every later call says so
    return Status::fromErrno(err, "cannot write " + copy_->hostPath);
  }
  std::string& bytes = copy_->bytes;
  const size_t end = offset + size;
  if (bytes.size() < end) bytes.resize(end, '\0');
  std::memcpy(bytes.data() + offset, data, size);
  return Status::ok();
}

Status RecordFile::sync() {
  if (Status s = usable(); !s.isOk()) return s;
  if (!copy_->writable) return Status::ok();
  if (const int err = copy_->host->fsync(copy_->fd); err != 0)
    return Status::fromErrno(err, "cannot sync " + copy_->hostPath);
  return Status::ok();
}

int RecordFile::recordCount() const {
  if (!copy_) return 0;
  return static_cast<int>((copy_->bytes.size() + kRecordLength - 1) / kRecordLength);
}

size_t RecordFile::byteLength() const { return copy_ ? copy_->bytes.size() : 0; }

Status RecordFile::truncate(size_t length) {
  if (Status s = usable(); !s.isOk()) return s;
  if (copy_->bytes.size() <= length) return Status::ok();
  if (!copy_->writable)
    return Status::fileFailure(FileError::WriteProtected, copy_->hostPath + " is read only");
  if (const int err = copy_->host->ftruncate(copy_->fd, length); err != 0) {
    (void)copy_->reload();  // as in writeBytes
    return Status::fromErrno(err, "cannot shorten " + copy_->hostPath);
  }
  copy_->bytes.resize(length);
  return Status::ok();
}

Status RecordFile::lock(bool exclusive) {
  if (!copy_) return usable();
  return copy_->lock(exclusive ? FileLock::Exclusive : FileLock::Shared);
}

std::string lockHolderOf(uint64_t device, uint64_t inode) {
  // /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; the
  // device is major:minor in hex, the inode in decimal.
  FILE* f = std::fopen("/proc/locks", "re");
  if (f == nullptr) return {};
  const auto dev = static_cast<dev_t>(device);
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(dev), minor(dev),
                static_cast<unsigned long long>(inode));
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

std::string RecordFile::lockHolder() const {
  return copy_ ? lockHolderOf(copy_->loaded.device, copy_->loaded.inode) : std::string();
}

bool RecordFile::writable() const { return copy_ && copy_->writable; }

std::string RecordFile::hostPath() const { return copy_ ? copy_->hostPath : std::string(); }

Status RecordFile::removeIfEmpty() {
  if (Status s = usable(); !s.isOk()) return s;
  if (!copy_->bytes.empty() || copy_->lockMode != FileLock::Exclusive) return Status::ok();
  HostFileInfo named, held;
  if (copy_->host->stat(copy_->hostPath, named, false) != 0 || copy_->host->fstat(copy_->fd, held) != 0 ||
      !named.sameFile(held) || held.size != 0)
    return Status::ok();
  if (const int err = copy_->host->unlink(copy_->hostPath); err != 0)
    return Status::fromErrno(err, "cannot remove " + copy_->hostPath);
  return Status::ok();
}

void RecordFile::close() { copy_.reset(); }

}  // namespace dk
