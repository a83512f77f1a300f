#include "platform/dos_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/write_all.h"
#include "text/text.h"

namespace dk {

namespace fs = std::filesystem;

bool isDosNameChar(unsigned char c) {
  // Bytes from 127 up would make a host name that is not valid UTF-8.
  if (c <= ' ' || c >= 127) return false;
  static constexpr std::string_view kRefused = "./\\:*?\"<>|+=;,[]";
  return kRefused.find(static_cast<char>(c)) == std::string_view::npos;
}

static bool allDosNameChars(std::string_view part) {
  return std::all_of(part.begin(), part.end(),
                     [](char c) { return isDosNameChar(static_cast<unsigned char>(c)); });
}

bool isValidDosExtension(std::string_view ext) {
  return !ext.empty() && ext.size() <= 3 && allDosNameChars(ext);
}

bool isValidDosName(std::string_view name) {
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8 || !allDosNameChars(base)) return false;
  if (dot == std::string_view::npos) return true;
  return isValidDosExtension(name.substr(dot + 1));
}

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

std::string upperName(std::string_view name) { return upcaseEntry(name); }

}  // namespace

namespace {

// Opens of one name made again while another program renames a file over it.
constexpr int kOpenAttempts = 8;

int lockOperation(FileLock mode) { return (mode == FileLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB; }

}  // namespace

DosFiles::DosFiles(DriveMap drives, HostFiles& host) : drives_(std::move(drives)), host_(host) {}

DosFiles::~DosFiles() = default;

int DosFiles::openRegular(const std::string& path, int flags, HostFileInfo& info, Status& status) {
  int fd = -1;
  const int err = host_.open(path, flags | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0644, fd);
  if (err != 0) {
    status = Status::fromErrno(err, "cannot open " + path);
    return -1;
  }
  HostFd owned(host_, fd);
  if (const int statErr = host_.fstat(fd, info); statErr != 0) {
    status = Status::fromErrno(statErr, "cannot open " + path);
    return -1;
  }
  if (!info.isRegular()) {
    status = Status::fileFailure(FileError::NotAFile, path + " is not a file");
    return -1;
  }
  // Opened without waiting; from here on it blocks as files do.
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  status = Status::ok();
  return owned.release();
}

bool DosFiles::folderWritable(char drive) {
  // A folder whose mode bits allow no write is read only, for root too.
  HostFileInfo folder;
  return host_.stat(drives_.pathFor(drive), folder) != 0 || folder.anyWriteBit();
}

std::string DosFiles::hostPathFor(char drive, std::string_view dosName, FileError& error, bool createFolder,
                                  int* systemError) {
  int ignored = 0;
  int& why = systemError != nullptr ? *systemError : ignored;
  why = 0;
  const std::string& folder = drives_.pathFor(drive);
  if (folder.empty()) {
    error = FileError::NotReady;
    return {};
  }
  if (!isValidDosName(dosName)) {
    error = FileError::BadName;
    return {};
  }
  HostFileInfo st;
  if (const int statErr = host_.stat(folder, st); statErr != 0) {
    if (!createFolder || statErr != ENOENT) {
      error = statErr == ENOENT ? FileError::NotFound : fileErrorFromErrno(statErr);
      why = statErr == ENOENT ? 0 : statErr;  // a folder not made yet holds no file: nothing failed
      return {};
    }
    if (const int err = host_.makeFolders(folder); err != 0) {
      error = fileErrorFromErrno(err) == FileError::WriteProtected ? FileError::WriteProtected
                                                                   : FileError::NotAFile;
      why = err;
      return {};
    }
  } else if (!st.isDirectory()) {
    error = FileError::NotAFile;  // an image or a device: no DOS files here
    return {};
  }
  // Case-insensitive lookup; an exact match wins, then the first in name order.
  std::vector<HostFolderEntry> entries;
  if (const int err = host_.listFolder(folder, entries); err != 0) {
    error = FileError::NotReady;  // the drive cannot be looked into
    why = err;
    return {};
  }
  std::string found;
  for (const HostFolderEntry& entry : entries) {
    const std::string& name = entry.name;
    if (!sameIgnoringCase(name, dosName)) continue;
    if (name == dosName) {
      found = name;
      break;
    }
    if (found.empty() || name < found) found = name;
  }
  std::string path = folder + "/" + (found.empty() ? upperName(dosName) : found);
  // A link may lead to a file in the same folder, never out of it.
  if (HostFileInfo named; host_.stat(path, named, false) == 0 && named.isLink()) {
    std::error_code ec;
    fs::path target = fs::weakly_canonical(path, ec);
    fs::path home = fs::canonical(folder, ec);
    if (ec || target.parent_path() != home) {
      error = FileError::NotAFile;
      return {};
    }
    path = target.string();
  }
  error = FileError::None;
  return path;
}

std::vector<std::string> DosFiles::listNames(char drive) const {
  std::vector<std::string> names;
  const std::string& folder = drives_.pathFor(drive);
  std::vector<HostFolderEntry> entries;
  if (folder.empty() || host_.listFolder(folder, entries) != 0) return names;
  for (const HostFolderEntry& entry : entries) {
    if (!isValidDosName(entry.name)) continue;
    bool regular = entry.type == HostFolderEntry::Type::Regular;
    if (entry.type == HostFolderEntry::Type::Link || entry.type == HostFolderEntry::Type::Unknown) {
      HostFileInfo info;  // what a link leads to, or what a file system that keeps no types holds
      regular = host_.stat(folder + "/" + entry.name, info) == 0 && info.isRegular();
    }
    if (regular) names.push_back(upperName(entry.name));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

int DosFiles::openExistingForReading(char drive, std::string_view dosName, Status& status) {
  FileError error;
  int why = 0;
  const std::string path = hostPathFor(drive, dosName, error, false, &why);
  if (error != FileError::None) {
    status = Status::fileFailure(error, "cannot open " + std::string(dosName), why);
    return -1;
  }
  HostFileInfo info;
  const int fd = openRegular(path, O_RDONLY, info, status);
  // A file that may not even be read: the drive cannot be used.
  if (fd < 0 && status.fileError() == FileError::WriteProtected)
    status = Status::fileFailure(FileError::NotReady, status.message(), status.errnoValue());
  return fd;
}

Status DosFiles::testExists(char drive, std::string_view dosName) {
  Status status;
  const int fd = openExistingForReading(drive, dosName, status);
  if (fd >= 0) host_.close(fd);
  return status;
}

std::shared_ptr<SharedFileCopy> DosFiles::findCopy(uint64_t device, uint64_t inode) {
  std::erase_if(copies_, [](const std::weak_ptr<SharedFileCopy>& w) { return w.expired(); });
  for (auto& weak : copies_) {
    auto copy = weak.lock();
    if (copy && copy->loaded.device == device && copy->loaded.inode == inode) return copy;
  }
  return nullptr;
}

namespace {

// The copy moves to a descriptor that can write. A shared lock it holds is
// taken on the new descriptor before the old one closes; an exclusive one
// cannot be held on two descriptors at once and moves as the old one closes.
Status moveToWritable(HostFiles& host, SharedFileCopy& copy, HostFd& writable) {
  if (copy.lockMode == FileLock::Shared)
    if (const int err = host.flock(writable.get(), lockOperation(FileLock::Shared)); err != 0)
      return Status::fromErrno(err, "cannot lock " + copy.hostPath);
  host.close(copy.fd);
  copy.fd = writable.release();
  copy.writable = true;
  if (copy.lockMode == FileLock::Exclusive)
    if (const int err = host.flock(copy.fd, lockOperation(FileLock::Exclusive)); err != 0) {
      copy.lockMode = FileLock::None;
      return copy.broken = Status::fromErrno(err, "cannot lock " + copy.hostPath);
    }
  return Status::ok();
}

}  // namespace

DosFiles::OpenResult DosFiles::openRecordFile(char drive, std::string_view dosName, bool createIfMissing,
                                              FileLock lock) {
  OpenResult result;
  auto fail = [&result](Status s) {
    result.file.reset();
    result.error = s.fileError();
    result.status = std::move(s);
    return result;
  };
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    FileError error;
    int why = 0;
    const std::string path = hostPathFor(drive, dosName, error, createIfMissing, &why);
    if (error != FileError::None)
      return fail(Status::fileFailure(error, "cannot open " + std::string(dosName), why));
    // A file whose mode bits allow no write is read only, for root too, and
    // so is every file of a folder whose mode bits allow none.
    HostFileInfo named;
    const bool folderOpen = folderWritable(drive);
    bool writable = folderOpen && !(host_.stat(path, named) == 0 && !named.anyWriteBit());
    Status status;
    HostFileInfo info;
    int fd = writable ? openRegular(path, O_RDWR, info, status) : -1;
    if (fd < 0 && (!writable || status.fileError() == FileError::WriteProtected)) {
      writable = false;
      fd = openRegular(path, O_RDONLY, info, status);
    }
    bool created = false;
    if (fd < 0 && status.fileError() == FileError::NotFound && createIfMissing) {
      if (!folderOpen)
        return fail(Status::fileFailure(FileError::WriteProtected, drives_.pathFor(drive) + " is read only"));
      fd = openRegular(path, O_RDWR | O_CREAT | O_EXCL, info, status);
      if (fd < 0 && status.errnoValue() == EEXIST) continue;  // made meanwhile: open that one
      created = fd >= 0;
      writable = true;
    }
    if (fd < 0) return fail(status);
    HostFd owned(host_, fd);
    // A file created is there after a power cut only once its folder is
    // synced: the catalog it becomes must not vanish with the entries in it.
    if (created)
      if (Status s = syncFolder(drive); !s.isOk()) {
        owned.reset();
        (void)host_.unlink(path);  // new and empty: nobody has written it
        return fail(s);
      }

    std::shared_ptr<SharedFileCopy> copy = findCopy(info.device, info.inode);
    const bool fresh = copy == nullptr;
    if (fresh) {
      copy = std::make_shared<SharedFileCopy>();
      copy->host = &host_;
      copy->fd = owned.release();
      copy->writable = writable;
      copy->hostPath = path;
      copy->loaded = info;
      copy->broken = Status::fileFailure(FileError::DeviceIo, path + " has not been read");
    } else if (writable && !copy->writable) {
      if (Status s = moveToWritable(host_, *copy, owned); !s.isOk()) return fail(s);
    }
    // The lock first, then the reading: what another program wrote before
    // the lock was held is read.
    const FileLock before = copy->lockMode;
    Status locked;
    if (fresh) {
      copy->lockMode = lock;  // read below, once the name is known to stand for it
      locked = copy->relock();
    } else {
      locked = copy->lock(lock);
    }
    if (Status s = locked; !s.isOk()) {
      if (s.fileError() == FileError::Locked) result.lockHolder = lockHolderOf(info.device, info.inode);
      return fail(s);
    }
    // Locked, but perhaps a file that another program's safe rewrite has
    // meanwhile renamed over: then the name stands for another file. Open again.
    HostFileInfo now;
    if (lock != FileLock::None && before == FileLock::None &&
        !(host_.stat(path, now) == 0 && now.sameFile(info))) {
      if (!fresh) {
        (void)host_.flock(copy->fd, LOCK_UN);
        copy->lockMode = before;
      }
      continue;
    }
    if (fresh) {
      if (Status s = copy->reload(); !s.isOk()) return fail(s);
      copies_.push_back(copy);
    }
    result.file = std::make_shared<RecordFile>(copy);
    result.created = created;
    std::erase_if(handles_, [](const std::weak_ptr<RecordFile>& w) { return w.expired(); });
    handles_.push_back(result.file);
    return result;
  }
  return fail(Status::fileFailure(
      FileError::Locked, "DOS file " + std::string(dosName) + " is being replaced by another program"));
}

Status DosFiles::readWholeFile(char drive, std::string_view dosName, std::string& out) {
  out.clear();
  Status status;
  const int fd = openExistingForReading(drive, dosName, status);
  if (fd < 0) return status;
  HostFd in(host_, fd);
  const std::string name(dosName);
  HostFileInfo info;
  if (const int err = host_.fstat(fd, info); err != 0) return Status::fromErrno(err, "cannot read " + name);
  auto tooLarge = [&name] {
    return Status::fileFailure(FileError::TooLarge, name + " is larger than 64 MiB");
  };
  if (info.size > kWholeFileLimit) return tooLarge();
  std::string bytes(static_cast<size_t>(info.size), '\0');
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      // The file may have grown since fstat: look for more, to the limit.
      if (bytes.size() > kWholeFileLimit) return tooLarge();
      bytes.resize(std::min(bytes.size() + 65536, kWholeFileLimit + 1));
    }
    size_t got = 0;
    if (const int err = host_.pread(fd, bytes.data() + have, bytes.size() - have, have, got); err != 0)
      return Status::fromErrno(err, "cannot read " + name);
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  out = std::move(bytes);
  return Status::ok();
}

Status DosFiles::replaceFile(char drive, std::string_view dosName, std::string_view contents) {
  const std::string name(dosName);
  FileError error;
  int why = 0;
  const std::string target = hostPathFor(drive, dosName, error, true, &why);
  if (error != FileError::None) return Status::fileFailure(error, "cannot replace " + name, why);
  if (!folderWritable(drive))
    return Status::fileFailure(FileError::WriteProtected, drives_.pathFor(drive) + " is read only");
  // A leading dot: no DOS name looks like this, so the lookup never finds it.
  const std::string side = drives_.pathFor(drive) + "/.dirkeep-" + upperName(dosName) + ".new";
  uint32_t mode = 0644;
  if (HostFileInfo old; host_.stat(target, old) == 0) mode = old.mode & 07777;

  // A side file an earlier run left behind (it was stopped part-way) is
  // removed by its name; anything else there (a FIFO that would block, a
  // hard link or a link that would write through to another file, someone
  // else's file) is refused and left alone.
  if (HostFileInfo stale; host_.stat(side, stale, false) == 0) {
    if (!stale.isRegular() || stale.links != 1 || stale.owner != static_cast<uint32_t>(::geteuid()))
      return Status::fileFailure(FileError::NotAFile,
                                 side + " is in the way and was not made by this program");
    if (const int err = host_.unlink(side); err != 0) return Status::fromErrno(err, "cannot remove " + side);
  }
  int fd = -1;
  if (const int err = host_.open(side, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode, fd);
      err != 0)
    return Status::fromErrno(err, "cannot create " + side);
  HostFd out(host_, fd);
  auto notReplaced = [&](int err, const std::string& what) {
    out.reset();
    (void)host_.unlink(side);
    return Status::fromErrno(err, what + " " + side);
  };
  if (const int err = writeAll(host_, out.get(), contents.data(), contents.size(), 0); err != 0)
    return notReplaced(err, "cannot write");
  if (const int err = host_.fsync(out.get()); err != 0) return notReplaced(err, "cannot sync");
  if (const int err = host_.fchmod(out.get(), mode); err != 0)
    return notReplaced(err, "cannot set the mode of");
  out.reset();
  if (const int err = host_.rename(side, target); err != 0) return notReplaced(err, "cannot rename");
  // Replaced: whatever fails from here on is a warning of the success.
  const std::string warning = afterRename(drive, target);
  return warning.empty() ? Status::ok() : Status::okWithWarning(warning);
}

Status DosFiles::syncFolder(char drive) {
  const std::string& folder = drives_.pathFor(drive);
  int dirFd = -1;
  if (const int err = host_.open(folder, O_RDONLY | O_DIRECTORY, 0, dirFd); err != 0)
    return Status::fromErrno(err, "cannot sync the folder " + folder);
  HostFd dir(host_, dirFd);
  if (const int err = host_.fsync(dirFd); err != 0)
    return Status::fromErrno(err, "cannot sync the folder " + folder);
  return Status::ok();
}

std::string DosFiles::afterRename(char drive, const std::string& target) {
  std::string warning;
  auto note = [&warning](const Status& s) {
    if (warning.empty() && !s.isOk()) warning = s.toString();
  };
  // The rename is durable only once the folder is synced.
  note(syncFolder(drive));
  // Handles open on the old file now see the new one, under the same lock:
  // taken on the new file before the old one is let go.
  std::erase_if(copies_, [](const std::weak_ptr<SharedFileCopy>& w) { return w.expired(); });
  for (auto& weak : copies_) {
    auto copy = weak.lock();
    if (!copy || copy->hostPath != target) continue;
    HostFileInfo info;
    Status opened;
    const int newFd = openRegular(target, copy->writable ? O_RDWR : O_RDONLY, info, opened);
    if (newFd < 0) {
      note(copy->broken = opened);
      continue;
    }
    HostFd fresh(host_, newFd);
    if (copy->lockMode != FileLock::None)
      if (const int err = host_.flock(newFd, lockOperation(copy->lockMode)); err != 0) {
        note(copy->broken = Status::fromErrno(err, "cannot lock " + target));
        continue;
      }
    host_.close(copy->fd);
    copy->fd = fresh.release();
    copy->loaded = info;
    note(copy->reload());
  }
  return warning;
}

void DosFiles::closeAll() {
  for (auto& weak : handles_)
    if (auto handle = weak.lock()) handle->close();
  handles_.clear();
}

}  // namespace dk
