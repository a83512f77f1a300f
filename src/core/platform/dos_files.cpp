#include "platform/dos_files.h"

#include <errno.h>
#include <fcntl.h>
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

InjectedFault askHook(const std::shared_ptr<FaultHook>& hook, FileOp op, const std::string& path) {
  if (!hook || !*hook) return InjectedFault::None;
  return (*hook)(op, path);
}

// Opens a host file without ever blocking on a pipe or taking a terminal,
// and refuses anything but a regular file.
int openRegular(const std::string& path, int flags, FileError& error, struct stat& st) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = fileErrorFromErrno(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = FileError::NotAFile;
    return -1;
  }
  int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  error = FileError::None;
  return fd;
}

// A folder whose mode bits allow no write takes no new file, for root too.
bool folderWritable(const std::string& folder) {
  struct stat st;
  return ::stat(folder.c_str(), &st) != 0 || (st.st_mode & 0222) != 0;
}

FileError writeAllTo(int fd, std::string_view data) {
  const int err = writeAll(fd, data.data(), data.size());
  if (err == 0) return FileError::None;
  return fileErrorFromErrno(err) == FileError::DiskFull ? FileError::DiskFull : FileError::DeviceIo;
}

FileError syncFd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fileErrorFromErrno(errno);
  }
  return FileError::None;
}

}  // namespace

DosFiles::DosFiles(DriveMap drives) : drives_(std::move(drives)), hook_(std::make_shared<FaultHook>()) {}

DosFiles::~DosFiles() = default;

void DosFiles::setFaultHook(FaultHook hook) { *hook_ = std::move(hook); }

std::string DosFiles::hostPathFor(char drive, std::string_view dosName, FileError& error, bool createFolder) {
  const std::string& folder = drives_.pathFor(drive);
  if (folder.empty()) {
    error = FileError::NotReady;
    return {};
  }
  if (!isValidDosName(dosName)) {
    error = FileError::BadName;
    return {};
  }
  std::error_code ec;
  fs::file_status st = fs::status(folder, ec);
  if (!fs::exists(st)) {
    if (!createFolder) {
      error = FileError::NotFound;
      return {};
    }
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
      error = ec ? fileErrorFromErrno(ec.value()) : FileError::NotAFile;
      if (error != FileError::WriteProtected) error = FileError::NotAFile;
      return {};
    }
  } else if (!fs::is_directory(st)) {
    error = FileError::NotAFile;  // an image or a device: no DOS files here
    return {};
  }
  // Case-insensitive lookup; an exact match wins, then the first in name order.
  std::string found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!sameIgnoringCase(name, dosName)) continue;
    if (name == dosName) {
      found = name;
      break;
    }
    if (found.empty() || name < found) found = name;
  }
  if (ec) {
    error = FileError::NotReady;
    return {};
  }
  std::string path = folder + "/" + (found.empty() ? upperName(dosName) : found);
  // A link may lead to a file in the same folder, never out of it.
  if (fs::is_symlink(fs::symlink_status(path, ec))) {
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
  if (folder.empty()) return names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeEc;
    if (isValidDosName(name) && it->is_regular_file(typeEc)) names.push_back(upperName(name));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

int DosFiles::openExistingForReading(char drive, std::string_view dosName, FileError& error) {
  std::string path = hostPathFor(drive, dosName, error, false);
  if (error != FileError::None) return -1;
  if (askHook(hook_, FileOp::Open, path) != InjectedFault::None) {
    error = FileError::NotReady;
    return -1;
  }
  struct stat st;
  int fd = openRegular(path, O_RDONLY, error, st);
  if (fd < 0 && error == FileError::WriteProtected) error = FileError::NotReady;
  return fd;
}

FileError DosFiles::testExists(char drive, std::string_view dosName) {
  FileError error;
  int fd = openExistingForReading(drive, dosName, error);
  if (fd < 0) return error;
  ::close(fd);
  return FileError::None;
}

std::shared_ptr<SharedFileCopy> DosFiles::findCopy(uint64_t device, uint64_t inode) {
  std::erase_if(copies_, [](const std::weak_ptr<SharedFileCopy>& w) { return w.expired(); });
  for (auto& weak : copies_) {
    auto copy = weak.lock();
    if (copy && copy->device == device && copy->inode == inode) return copy;
  }
  return nullptr;
}

DosFiles::OpenResult DosFiles::openRecordFile(char drive, std::string_view dosName, bool createIfMissing) {
  OpenResult result;
  FileError error;
  std::string path = hostPathFor(drive, dosName, error, createIfMissing);
  if (error != FileError::None) {
    result.error = error;
    return result;
  }
  switch (askHook(hook_, FileOp::Open, path)) {
    case InjectedFault::None:
      break;
    case InjectedFault::NotReady:
      result.error = FileError::NotReady;
      return result;
    case InjectedFault::IoError:
      result.error = FileError::DeviceIo;
      return result;
    default:
      result.error = FileError::DiskFull;
      return result;
  }
  struct stat st;
  // A file whose mode bits allow no write is read only, for root too.
  bool writable = !(::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0);
  int fd = writable ? openRegular(path, O_RDWR, error, st) : -1;
  if (fd < 0 && (!writable || error == FileError::WriteProtected)) {
    writable = false;
    fd = openRegular(path, O_RDONLY, error, st);
  } else if (fd < 0 && error == FileError::NotFound && createIfMissing) {
    if (folderWritable(drives_.pathFor(drive)))
      fd = openRegular(path, O_RDWR | O_CREAT, error, st);
    else
      error = FileError::WriteProtected;
  }
  if (fd < 0) {
    result.error = error;
    return result;
  }
  auto copy = findCopy(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
  if (copy) {
    if (writable && !copy->writable) {
      std::swap(copy->fd, fd);
      copy->writable = true;
    }
    ::close(fd);
  } else {
    copy = std::make_shared<SharedFileCopy>();
    copy->fd = fd;
    copy->writable = writable;
    copy->hostPath = path;
    copy->device = static_cast<uint64_t>(st.st_dev);
    copy->inode = static_cast<uint64_t>(st.st_ino);
    copy->hook = hook_;
    if (FileError e = copy->reload(); e != FileError::None) {
      result.error = e;
      return result;
    }
    copies_.push_back(copy);
  }
  result.file = std::make_shared<RecordFile>(copy);
  std::erase_if(handles_, [](const std::weak_ptr<RecordFile>& w) { return w.expired(); });
  handles_.push_back(result.file);
  return result;
}

FileError DosFiles::readWholeFile(char drive, std::string_view dosName, std::string& out) {
  constexpr size_t kLimit = 64u << 20;
  out.clear();
  FileError error;
  int fd = openExistingForReading(drive, dosName, error);
  if (fd < 0) return error;
  char chunk[65536];
  FileError result = FileError::None;
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = FileError::DeviceIo;
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > kLimit) {
      result = FileError::DeviceIo;
      break;
    }
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (result != FileError::None) out.clear();
  return result;
}

FileError DosFiles::replaceFile(char drive, std::string_view dosName, std::string_view contents) {
  FileError error;
  std::string target = hostPathFor(drive, dosName, error, true);
  if (error != FileError::None) return error;
  if (!folderWritable(drives_.pathFor(drive))) return FileError::WriteProtected;
  // A leading dot: no DOS name looks like this, so the lookup never finds it.
  std::string side = drives_.pathFor(drive) + "/.dirkeep-" + upperName(dosName) + ".new";
  mode_t mode = 0644;
  struct stat old;
  if (::stat(target.c_str(), &old) == 0) mode = old.st_mode & 07777;

  switch (askHook(hook_, FileOp::Open, side)) {
    case InjectedFault::None:
      break;
    case InjectedFault::NotReady:
      return FileError::NotReady;
    case InjectedFault::IoError:
      return FileError::DeviceIo;
    default:
      return FileError::DiskFull;
  }
  int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fileErrorFromErrno(errno);
  auto fail = [&](FileError e) {
    if (fd >= 0) ::close(fd);
    ::unlink(side.c_str());
    return e;
  };
  FileError written = FileError::None;
  switch (askHook(hook_, FileOp::Write, side)) {
    case InjectedFault::None:
      written = writeAllTo(fd, contents);
      break;
    case InjectedFault::NotReady:
      written = FileError::NotReady;
      break;
    case InjectedFault::DiskFull:
      written = FileError::DiskFull;
      break;
    case InjectedFault::IoError:
      written = FileError::DeviceIo;
      break;
    case InjectedFault::ShortWrite:
      writeAllTo(fd, contents.substr(0, contents.size() / 2));
      written = FileError::DiskFull;
      break;
  }
  if (written != FileError::None) return fail(written);
  if (askHook(hook_, FileOp::Sync, side) != InjectedFault::None) return fail(FileError::DeviceIo);
  if ((written = syncFd(fd)) != FileError::None) return fail(written);
  if (::fchmod(fd, mode) != 0) return fail(fileErrorFromErrno(errno));
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail(FileError::DeviceIo);
  if (askHook(hook_, FileOp::Rename, target) != InjectedFault::None) return fail(FileError::NotReady);
  if (::rename(side.c_str(), target.c_str()) != 0) return fail(fileErrorFromErrno(errno));
  // The rename is durable only once the folder is synced.
  FileError result = FileError::None;
  int dirFd = ::open(drives_.pathFor(drive).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    result = fileErrorFromErrno(errno);
  } else {
    result = syncFd(dirFd);
    ::close(dirFd);
  }
  // Handles open on the old file now see the new one, under the same lock.
  std::erase_if(copies_, [](const std::weak_ptr<SharedFileCopy>& w) { return w.expired(); });
  for (auto& weak : copies_) {
    auto copy = weak.lock();
    if (!copy || copy->hostPath != target) continue;
    struct stat st;
    FileError e;
    int newFd = openRegular(target, copy->writable ? O_RDWR : O_RDONLY, e, st);
    if (newFd < 0) {
      if (result == FileError::None) result = e;
      continue;
    }
    ::close(copy->fd);
    copy->fd = newFd;
    copy->device = static_cast<uint64_t>(st.st_dev);
    copy->inode = static_cast<uint64_t>(st.st_ino);
    if (FileError r = copy->relock(); r != FileError::None && result == FileError::None) result = r;
    if (FileError r = copy->reload(); r != FileError::None && result == FileError::None) result = r;
  }
  return result;
}

void DosFiles::closeAll() {
  for (auto& weak : handles_)
    if (auto handle = weak.lock()) handle->close();
  handles_.clear();
}

}  // namespace dk
