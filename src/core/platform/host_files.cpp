#include "platform/host_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace dk {

bool HostFileInfo::isRegular() const { return S_ISREG(mode); }
bool HostFileInfo::isDirectory() const { return S_ISDIR(mode); }
bool HostFileInfo::isBlockDevice() const { return S_ISBLK(mode); }
bool HostFileInfo::isLink() const { return S_ISLNK(mode); }

namespace {

HostFileInfo infoOf(const struct stat& st) {
  HostFileInfo info;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  info.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  info.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  info.mode = static_cast<uint32_t>(st.st_mode);
  info.links = static_cast<uint64_t>(st.st_nlink);
  info.owner = static_cast<uint32_t>(st.st_uid);
  return info;
}

HostFolderEntry::Type typeOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return HostFolderEntry::Type::Regular;
    case DT_DIR:
      return HostFolderEntry::Type::Folder;
    case DT_LNK:
      return HostFolderEntry::Type::Link;
    case DT_UNKNOWN:
      return HostFolderEntry::Type::Unknown;
    default:
      return HostFolderEntry::Type::Other;
  }
}

// The errno of a call that returned `result`, made again while it was interrupted.
template <typename Call>
int retrying(Call call) {
  for (;;) {
    if (call() >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

class PosixFiles : public HostFiles {
 public:
  int open(const std::string& path, int flags, uint32_t mode, int& fd) override {
    fd = -1;
    return retrying([&] { return fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
  }
  void close(int fd) override {
    if (fd >= 0) ::close(fd);
  }
  int pread(int fd, void* out, size_t size, uint64_t offset, size_t& got) override {
    got = 0;
    ssize_t n = 0;
    const int err = retrying([&] { return n = ::pread(fd, out, size, static_cast<off_t>(offset)); });
    if (err == 0) got = static_cast<size_t>(n);
    return err;
  }
  int pwrite(int fd, const void* data, size_t size, int64_t offset, size_t& put) override {
    put = 0;
    for (;;) {
      const ssize_t n =
          offset >= 0 ? ::pwrite(fd, data, size, static_cast<off_t>(offset)) : ::write(fd, data, size);
      if (n >= 0) {
        put = static_cast<size_t>(n);
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
      // A descriptor in non-blocking mode that is full: wait until it takes bytes.
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
    }
  }
  int fsync(int fd) override {
    return retrying([&] { return ::fsync(fd); });
  }
  int ftruncate(int fd, uint64_t length) override {
    return retrying([&] { return ::ftruncate(fd, static_cast<off_t>(length)); });
  }
  int fchmod(int fd, uint32_t mode) override {
    return retrying([&] { return ::fchmod(fd, static_cast<mode_t>(mode)); });
  }
  int fstat(int fd, HostFileInfo& info) override {
    struct stat st;
    const int err = retrying([&] { return ::fstat(fd, &st); });
    if (err == 0) info = infoOf(st);
    return err;
  }
  int deviceSize(int fd, uint64_t& size) override {
    size = 0;
    off_t end = 0;
    const int err = retrying([&] { return end = ::lseek(fd, 0, SEEK_END); });
    if (err == 0) size = static_cast<uint64_t>(end);
    return err;
  }
  int stat(const std::string& path, HostFileInfo& info, bool followLinks) override {
    struct stat st;
    const int err =
        retrying([&] { return followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st); });
    if (err == 0) info = infoOf(st);
    return err;
  }
  int listFolder(const std::string& path, std::vector<HostFolderEntry>& entries) override {
    entries.clear();
    const int err = eachInFolder(path, [&entries](HostFolderEntry& e) { entries.push_back(std::move(e)); });
    if (err != 0) entries.clear();
    return err;
  }
  int eachInFolder(const std::string& path, const std::function<void(HostFolderEntry&)>& each) override {
    int fd = -1;
    if (const int err = open(path, O_RDONLY | O_DIRECTORY, 0, fd); err != 0) return err;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
      const int err = errno;
      ::close(fd);
      return err;
    }
    int err = 0;
    HostFolderEntry entry;
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(folder);
      if (e == nullptr) {
        err = errno;
        break;
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      entry.name.assign(name);
      entry.type = typeOf(e->d_type);
      each(entry);
    }
    ::closedir(folder);
    return err;
  }
  int flock(int fd, int operation) override {
    return retrying([&] { return ::flock(fd, operation); });
  }
  int rename(const std::string& from, const std::string& to) override {
    return retrying([&] { return ::rename(from.c_str(), to.c_str()); });
  }
  int unlink(const std::string& path) override {
    return retrying([&] { return ::unlink(path.c_str()); });
  }
  int makeFolders(const std::string& path) override {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return ec.value();
    return std::filesystem::is_directory(path, ec) ? 0 : ENOTDIR;
  }
};

}  // namespace

int HostFiles::eachInFolder(const std::string& path, const std::function<void(HostFolderEntry&)>& each) {
  std::vector<HostFolderEntry> entries;
  const int err = listFolder(path, entries);
  for (HostFolderEntry& e : entries) each(e);
  return err;
}

HostFiles& realHostFiles() {
  static PosixFiles posix;
  return posix;
}

HostFd::HostFd(HostFd&& other) noexcept : host_(other.host_), fd_(std::exchange(other.fd_, -1)) {}

HostFd& HostFd::operator=(HostFd&& other) noexcept {
  if (this != &other) {
    reset();
    host_ = other.host_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int HostFd::release() { return std::exchange(fd_, -1); }

void HostFd::reset() {
  if (fd_ >= 0 && host_ != nullptr) host_->close(fd_);
  fd_ = -1;
}

}  // namespace dk
