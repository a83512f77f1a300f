#include "deep_index/host_vfs.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace dk {

namespace {

// One registered VFS: SQLite's structure first, so that a pointer to it is a
// pointer to the whole.
struct HostVfs {
  sqlite3_vfs vfs{};
  HostFiles* host = nullptr;
  std::string name;
};

// The errno of the last host call that failed through each VFS, kept for
// each thread: connections that read on threads of their own each tell
// their own failure.
int& lastErrnoOf(const HostVfs& v) {
  thread_local std::map<const HostVfs*, int> lastErrnos;
  return lastErrnos[&v];
}

struct HostVfsFile {
  sqlite3_file base{};
  HostVfs* owner = nullptr;
  int fd = -1;
  std::string path;
  bool deleteOnClose = false;
  bool syncFolderOnFirstSync = false;  // a database or journal this open may have created
};

HostVfs& ownerOf(sqlite3_vfs* vfs) { return *reinterpret_cast<HostVfs*>(vfs); }
HostVfsFile& fileOf(sqlite3_file* file) { return *reinterpret_cast<HostVfsFile*>(file); }

int failed(HostVfs& v, int err, int code) {
  lastErrnoOf(v) = err;
  if (err == ENOSPC || err == EDQUOT) return SQLITE_FULL;
  return code;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

int syncFolder(HostVfs& v, const std::string& path) {
  int dirFd = -1;
  if (int err = v.host->open(folderOf(path), O_RDONLY | O_DIRECTORY, 0, dirFd); err != 0)
    return failed(v, err, SQLITE_IOERR_DIR_FSYNC);
  const int err = v.host->fsync(dirFd);
  v.host->close(dirFd);
  return err == 0 ? SQLITE_OK : failed(v, err, SQLITE_IOERR_DIR_FSYNC);
}

// --- The file's methods -------------------------------------------------

int fileClose(sqlite3_file* file) {
  HostVfsFile& f = fileOf(file);
  if (f.fd >= 0) f.owner->host->close(f.fd);
  f.fd = -1;
  if (f.deleteOnClose) (void)f.owner->host->unlink(f.path);  // a temporary file: nothing depends on it
  f.~HostVfsFile();
  return SQLITE_OK;
}

int fileRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
  HostVfsFile& f = fileOf(file);
  auto* to = static_cast<uint8_t*>(out);
  size_t done = 0;
  const auto want = static_cast<size_t>(amount);
  while (done < want) {
    size_t got = 0;
    if (int err =
            f.owner->host->pread(f.fd, to + done, want - done, static_cast<uint64_t>(offset) + done, got);
        err != 0)
      return failed(*f.owner, err, SQLITE_IOERR_READ);
    if (got == 0) break;
    done += got;
  }
  if (done < want) {
    // SQLite asks for bytes past the end of a file as it grows: they read as zeros.
    std::memset(to + done, 0, want - done);
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  HostVfsFile& f = fileOf(file);
  const auto* from = static_cast<const uint8_t*>(data);
  size_t done = 0;
  const auto want = static_cast<size_t>(amount);
  while (done < want) {
    size_t put = 0;
    if (int err =
            f.owner->host->pwrite(f.fd, from + done, want - done, offset + static_cast<int64_t>(done), put);
        err != 0)
      return failed(*f.owner, err, SQLITE_IOERR_WRITE);
    if (put == 0) return failed(*f.owner, ENOSPC, SQLITE_IOERR_WRITE);
    done += put;
  }
  return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
  HostVfsFile& f = fileOf(file);
  if (int err = f.owner->host->ftruncate(f.fd, static_cast<uint64_t>(size)); err != 0)
    return failed(*f.owner, err, SQLITE_IOERR_TRUNCATE);
  return SQLITE_OK;
}

int fileSync(sqlite3_file* file, int flags) {
  (void)flags;
  HostVfsFile& f = fileOf(file);
  if (int err = f.owner->host->fsync(f.fd); err != 0) return failed(*f.owner, err, SQLITE_IOERR_FSYNC);
  if (f.syncFolderOnFirstSync) {
    // The file's name is durable only once its folder is synced too.
    if (int rc = syncFolder(*f.owner, f.path); rc != SQLITE_OK) return rc;
    f.syncFolderOnFirstSync = false;
  }
  return SQLITE_OK;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
  HostVfsFile& f = fileOf(file);
  HostFileInfo info;
  if (int err = f.owner->host->fstat(f.fd, info); err != 0) return failed(*f.owner, err, SQLITE_IOERR_FSTAT);
  *size = static_cast<sqlite3_int64>(info.size);
  return SQLITE_OK;
}

// The catalog's lock covers the database: SQLite's own locks always succeed.
int fileLock(sqlite3_file*, int) { return SQLITE_OK; }
int fileUnlock(sqlite3_file*, int) { return SQLITE_OK; }
int fileCheckReservedLock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int fileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int fileSectorSize(sqlite3_file*) { return 4096; }
int fileDeviceCharacteristics(sqlite3_file*) { return 0; }

sqlite3_io_methods fileMethods() {
  sqlite3_io_methods m{};
  m.iVersion = 1;
  m.xClose = fileClose;
  m.xRead = fileRead;
  m.xWrite = fileWrite;
  m.xTruncate = fileTruncate;
  m.xSync = fileSync;
  m.xFileSize = fileSize;
  m.xLock = fileLock;
  m.xUnlock = fileUnlock;
  m.xCheckReservedLock = fileCheckReservedLock;
  m.xFileControl = fileControl;
  m.xSectorSize = fileSectorSize;
  m.xDeviceCharacteristics = fileDeviceCharacteristics;
  return m;
}
const sqlite3_io_methods kFileMethods = fileMethods();

// --- The VFS's methods --------------------------------------------------

int vfsOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  HostVfs& v = ownerOf(vfs);
  file->pMethods = nullptr;  // SQLite calls no method of a file whose open failed
  // Temporary files stay in memory (the connection sets temp_store): only named files reach the host.
  if (name == nullptr) return SQLITE_CANTOPEN;
  int openFlags = (flags & SQLITE_OPEN_READWRITE) ? O_RDWR : O_RDONLY;
  if (flags & SQLITE_OPEN_CREATE) openFlags |= O_CREAT;
  if (flags & SQLITE_OPEN_EXCLUSIVE) openFlags |= O_EXCL;
  openFlags |= O_NOFOLLOW;
  int fd = -1;
  if (int err = v.host->open(name, openFlags, 0644, fd); err != 0) return failed(v, err, SQLITE_CANTOPEN);
  auto* f = new (file) HostVfsFile;
  f->base.pMethods = &kFileMethods;
  f->owner = &v;
  f->fd = fd;
  f->path = name;
  f->deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
  f->syncFolderOnFirstSync = (flags & SQLITE_OPEN_CREATE) != 0;
  if (outFlags) *outFlags = flags;
  return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDir) {
  HostVfs& v = ownerOf(vfs);
  if (int err = v.host->unlink(name); err != 0)
    return err == ENOENT ? SQLITE_IOERR_DELETE_NOENT : failed(v, err, SQLITE_IOERR_DELETE);
  return syncDir ? syncFolder(v, name) : SQLITE_OK;
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  HostVfs& v = ownerOf(vfs);
  HostFileInfo info;
  const int err = v.host->stat(name, info, false);
  if (err != 0 && err != ENOENT && err != ENOTDIR) return failed(v, err, SQLITE_IOERR_ACCESS);
  *out = err == 0 && (flags != SQLITE_ACCESS_READWRITE || (info.mode & 0200) != 0);
  return SQLITE_OK;
}

// A path as given when absolute; a relative one (a data folder given as
// "build/run-data") from the current folder.
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  std::string full = name;
  if (full.empty() || full[0] != '/') {
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) return SQLITE_CANTOPEN;
    full = std::string(here) + "/" + full;
  }
  if (full.size() + 1 > static_cast<size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, full.c_str(), full.size() + 1);
  return SQLITE_OK;
}

// Randomness, sleeping, the time and the last error are the default VFS's.
sqlite3_vfs* base() { return sqlite3_vfs_find(nullptr); }
int vfsRandomness(sqlite3_vfs*, int n, char* out) { return base()->xRandomness(base(), n, out); }
int vfsSleep(sqlite3_vfs*, int micros) { return base()->xSleep(base(), micros); }
int vfsCurrentTime(sqlite3_vfs*, double* now) { return base()->xCurrentTime(base(), now); }
int vfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
  const int err = lastErrnoOf(ownerOf(vfs));
  if (size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", err ? std::strerror(err) : "");
  return err;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) { return base()->xCurrentTimeInt64(base(), now); }

std::mutex registryLock;
std::map<HostFiles*, std::unique_ptr<HostVfs>>& registry() {
  static auto* vfses = new std::map<HostFiles*, std::unique_ptr<HostVfs>>;  // lives as long as SQLite
  return *vfses;
}

HostVfs& vfsFor(HostFiles& host) {
  std::lock_guard<std::mutex> hold(registryLock);
  if (registry().empty()) {
    // SQLite's count of the memory it holds takes a lock that every
    // allocation of every connection waits for; nothing here reads it.
    // Refused (and harmless) once SQLite has begun.
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  }
  std::unique_ptr<HostVfs>& slot = registry()[&host];
  if (slot) return *slot;
  slot = std::make_unique<HostVfs>();
  HostVfs& v = *slot;
  v.host = &host;
  v.name = "dirkeep-host-" + std::to_string(reinterpret_cast<uintptr_t>(&host));
  sqlite3_vfs& s = v.vfs;
  s.iVersion = 2;
  s.szOsFile = sizeof(HostVfsFile);
  s.mxPathname = 4096;
  s.zName = v.name.c_str();
  s.xOpen = vfsOpen;
  s.xDelete = vfsDelete;
  s.xAccess = vfsAccess;
  s.xFullPathname = vfsFullPathname;
  s.xRandomness = vfsRandomness;
  s.xSleep = vfsSleep;
  s.xCurrentTime = vfsCurrentTime;
  s.xGetLastError = vfsGetLastError;
  s.xCurrentTimeInt64 = vfsCurrentTimeInt64;
  sqlite3_vfs_register(&s, 0);
  return v;
}

}  // namespace

const char* hostVfsName(HostFiles& host) { return vfsFor(host).name.c_str(); }

int lastHostVfsErrno(HostFiles& host) { return lastErrnoOf(vfsFor(host)); }

void resetHostVfsErrno(HostFiles& host) { lastErrnoOf(vfsFor(host)) = 0; }

}  // namespace dk
