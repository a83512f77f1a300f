#include "faulty_host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace dk {

const char* hostOpName(HostOp op) {
  switch (op) {
    case HostOp::Open:
      return "open";
    case HostOp::Read:
      return "read";
    case HostOp::Write:
      return "write";
    case HostOp::Sync:
      return "sync";
    case HostOp::Truncate:
      return "truncate";
    case HostOp::Chmod:
      return "chmod";
    case HostOp::Stat:
      return "stat";
    case HostOp::Lock:
      return "lock";
    case HostOp::Rename:
      return "rename";
    case HostOp::Unlink:
      return "unlink";
    case HostOp::MakeFolders:
      return "mkdir";
    case HostOp::List:
      return "list";
  }
  return "?";
}

std::function<HostFault(const HostCall&)> failingAfterARename(HostOp op, int err,
                                                              const std::string& pathPart) {
  auto renamed = std::make_shared<bool>(false);
  return [=](const HostCall& call) {
    if (call.op == HostOp::Rename) *renamed = true;
    if (!*renamed || call.op != op || call.path.find(pathPart) == std::string::npos) return HostFault::none();
    *renamed = false;  // once
    return HostFault::fail(err);
  };
}

void FaultyHostFiles::failNth(HostOp op, int n, HostFault fault, bool andAfter, const std::string& pathPart) {
  auto seen = std::make_shared<int>(0);
  setRule([=](const HostCall& call) {
    if (call.op != op || call.path.find(pathPart) == std::string::npos) return HostFault::none();
    const int at = ++*seen;
    return at == n || (andAfter && at > n) ? fault : HostFault::none();
  });
}

void FaultyHostFiles::clear() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  rule_ = nullptr;
  before = nullptr;
  filled_.clear();
  counts_.clear();
  crashed_ = false;  // the power is back; the crash model, if kept, goes on
}

void FaultyHostFiles::keepDurableState() {
  if (!durable_) durable_ = std::make_unique<DurableState>();
}

void FaultyHostFiles::crash(bool keepLatestWrite) {
  if (durable_) durable_->crash(keepLatestWrite);
  crashed_ = true;
}

void FaultyHostFiles::seeFolderOf(const std::string& path) {
  if (!durable_ || crashed_) return;
  const size_t slash = path.rfind('/');
  durable_->see(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

int FaultyHostFiles::count(HostOp op) const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = counts_.find(op);
  return it == counts_.end() ? 0 : it->second;
}

HostFault FaultyHostFiles::ask(const HostCall& call) {
  HostFault fault;
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    ++counts_[call.op];
    if (crashed_) return HostFault::fail(EIO);  // the machine is off
    fault = rule_ ? rule_(call) : HostFault::none();
    if (crashed_) return HostFault::fail(EIO);  // the rule cut the power before this call
  }
  if (!fault.any() && before) before(call);
  return fault;
}

HostCall FaultyHostFiles::onFd(HostOp op, int fd) const {
  HostCall call;
  call.op = op;
  call.fd = fd;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (auto it = paths_.find(fd); it != paths_.end()) call.path = it->second;
  return call;
}

int FaultyHostFiles::open(const std::string& path, int flags, uint32_t mode, int& fd) {
  fd = -1;
  HostCall call;
  call.op = HostOp::Open;
  call.path = path;
  call.flags = flags;
  // Opening a folder (to sync it) changes nothing in the folder above it,
  // which the crash model must never see: it would put back a folder of the
  // host that other programs use (the temporary folder) at a crash.
  if ((flags & O_DIRECTORY) == 0) {
    seeFolderOf(path);
  } else if (durable_) {
    durable_->see(path);
  }
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  struct stat st {};
  const bool creates = durable_ && (flags & O_CREAT) != 0 && ::lstat(path.c_str(), &st) != 0;
  const int err = inner_.open(path, flags, mode, fd);
  if (err == 0) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    paths_[fd] = path;
    filled_.erase(fd);
    if (creates) durable_->created(fd);
  }
  return err;
}

void FaultyHostFiles::close(int fd) {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    paths_.erase(fd);
    filled_.erase(fd);
  }
  inner_.close(fd);
}

int FaultyHostFiles::pread(int fd, void* out, size_t size, uint64_t offset, size_t& got) {
  got = 0;
  HostCall call = onFd(HostOp::Read, fd);
  call.offset = offset;
  call.size = size;
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  return inner_.pread(fd, out, size, offset, got);
}

int FaultyHostFiles::pwrite(int fd, const void* data, size_t size, int64_t offset, size_t& put) {
  put = 0;
  HostCall call = onFd(HostOp::Write, fd);
  call.offset = offset < 0 ? 0 : static_cast<uint64_t>(offset);
  call.size = size;
  const HostFault f = ask(call);
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (filled_.erase(fd) != 0) return ENOSPC;
    if (f.error == 0 && f.shortWrite) filled_.insert(fd);
  }
  if (f.error != 0) return f.error;
  const off_t position = durable_ && offset < 0 ? ::lseek(fd, 0, SEEK_CUR) : 0;
  const size_t asked = f.shortWrite ? size / 2 : size;
  if (f.shortWrite && size < 2) return ENOSPC;
  const int err = inner_.pwrite(fd, data, asked, offset, put);
  if (err == 0 && durable_ && put > 0)
    durable_->wrote(
        fd, offset < 0 ? static_cast<uint64_t>(std::max<off_t>(position, 0)) : static_cast<uint64_t>(offset),
        std::string(static_cast<const char*>(data), put));
  return err;
}

int FaultyHostFiles::fsync(int fd) {
  const HostCall call = onFd(HostOp::Sync, fd);
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  const int err = inner_.fsync(fd);
  if (err == 0 && durable_) durable_->synced(fd, call.path);
  return err;
}

int FaultyHostFiles::ftruncate(int fd, uint64_t length) {
  HostCall call = onFd(HostOp::Truncate, fd);
  call.size = length;
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  const int err = inner_.ftruncate(fd, length);
  if (err == 0 && durable_) durable_->truncated(fd, length);
  return err;
}

int FaultyHostFiles::fchmod(int fd, uint32_t mode) {
  if (const HostFault f = ask(onFd(HostOp::Chmod, fd)); f.error != 0) return f.error;
  return inner_.fchmod(fd, mode);
}

int FaultyHostFiles::fstat(int fd, HostFileInfo& info) {
  if (const HostFault f = ask(onFd(HostOp::Stat, fd)); f.error != 0) return f.error;
  return inner_.fstat(fd, info);
}

int FaultyHostFiles::deviceSize(int fd, uint64_t& size) {
  if (const HostFault f = ask(onFd(HostOp::Stat, fd)); f.error != 0) return f.error;
  return inner_.deviceSize(fd, size);
}

int FaultyHostFiles::stat(const std::string& path, HostFileInfo& info, bool followLinks) {
  HostCall call;
  call.op = HostOp::Stat;
  call.path = path;
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  return inner_.stat(path, info, followLinks);
}

int FaultyHostFiles::listFolder(const std::string& path, std::vector<HostFolderEntry>& entries) {
  entries.clear();
  HostCall call;
  call.op = HostOp::List;
  call.path = path;
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  return inner_.listFolder(path, entries);
}

int FaultyHostFiles::flock(int fd, int operation) {
  HostCall call = onFd(HostOp::Lock, fd);
  call.flags = operation;
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  return inner_.flock(fd, operation);
}

int FaultyHostFiles::rename(const std::string& from, const std::string& to) {
  HostCall call;
  call.op = HostOp::Rename;
  call.path = from + " -> " + to;
  seeFolderOf(from);
  seeFolderOf(to);
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  return inner_.rename(from, to);
}

int FaultyHostFiles::unlink(const std::string& path) {
  HostCall call;
  call.op = HostOp::Unlink;
  call.path = path;
  seeFolderOf(path);
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  return inner_.unlink(path);
}

int FaultyHostFiles::makeFolders(const std::string& path) {
  HostCall call;
  call.op = HostOp::MakeFolders;
  call.path = path;
  seeFolderOf(path);
  if (const HostFault f = ask(call); f.error != 0) return f.error;
  return inner_.makeFolders(path);
}

}  // namespace dk
