#pragma once
// The host's file system, as narrow as the file classes need it: open, read,
// write, sync, truncate, stat, list folders, lock, rename, unlink and make
// folders. DosFiles,
// RecordFile and the diskette media make every system call on a host file
// through one of these, so that a test can put a wrapper between them and
// the host that fails any call it chooses.
//
// Every call returns 0 on success or the errno of the failure; interrupted
// calls (EINTR) are made again inside. Nothing here throws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dk {

// What stat says of a host file, as far as the file classes look.
struct HostFileInfo {
  uint64_t device = 0, inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
  uint32_t mode = 0;       // st_mode: type and permission bits
  uint64_t links = 0;      // hard links to it
  uint32_t owner = 0;      // user id

  bool isRegular() const;
  bool isDirectory() const;
  bool isBlockDevice() const;
  bool isLink() const;
  // Whether the mode bits allow a write by anyone (what a PC's write-protect
  // tab stands for: none of them is read only, for root too).
  bool anyWriteBit() const { return (mode & 0222) != 0; }
  // The same file: device and inode.
  bool sameFile(const HostFileInfo& other) const { return device == other.device && inode == other.inode; }
  // The same file, unchanged since `other` was taken: identity, size and modification time.
  bool unchangedSince(const HostFileInfo& other) const {
    return sameFile(other) && size == other.size && modifiedNs == other.modifiedNs;
  }
};

// One name in a folder, with its type as the folder's listing gives it.
struct HostFolderEntry {
  enum class Type { Unknown, Regular, Folder, Link, Other };
  std::string name;
  Type type = Type::Unknown;  // Unknown: the file system keeps no types (ask stat)
};

class HostFiles {
 public:
  virtual ~HostFiles() = default;

  // open(2): flags as for open (O_CLOEXEC is always added); `fd` on success.
  virtual int open(const std::string& path, int flags, uint32_t mode, int& fd) = 0;
  virtual void close(int fd) = 0;
  // One pread(2): `got` bytes read at `offset` (0 at the end of the file).
  virtual int pread(int fd, void* out, size_t size, uint64_t offset, size_t& got) = 0;
  // One pwrite(2) at `offset`, or write(2) at the file position when `offset`
  // is negative: `put` bytes written, maybe fewer than `size`. A descriptor
  // that would block (EAGAIN) is waited for until it takes bytes, never spun on.
  virtual int pwrite(int fd, const void* data, size_t size, int64_t offset, size_t& put) = 0;
  virtual int fsync(int fd) = 0;
  virtual int ftruncate(int fd, uint64_t length) = 0;
  virtual int fchmod(int fd, uint32_t mode) = 0;
  virtual int fstat(int fd, HostFileInfo& info) = 0;
  // The length of a block device (lseek to its end); a regular file's size.
  virtual int deviceSize(int fd, uint64_t& size) = 0;
  // stat(2), or lstat(2) when `followLinks` is false.
  virtual int stat(const std::string& path, HostFileInfo& info, bool followLinks = true) = 0;
  // The names a folder holds ("." and ".." left out), in the order the
  // folder gives them. On failure `entries` is empty.
  virtual int listFolder(const std::string& path, std::vector<HostFolderEntry>& entries) = 0;
  // The same names handed to `each` one at a time as the folder is read, so
  // that a folder of any size costs one name of memory. On failure the names
  // handed before it stand. By default through listFolder.
  virtual int eachInFolder(const std::string& path, const std::function<void(HostFolderEntry&)>& each);
  // flock(2): LOCK_SH, LOCK_EX or LOCK_UN, with LOCK_NB where wanted.
  virtual int flock(int fd, int operation) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // Makes the folder and every missing folder above it (mode 0777 less the umask).
  virtual int makeFolders(const std::string& path) = 0;
};

// The host's own file system. Stateless: one object serves every caller.
HostFiles& realHostFiles();

// Owns one descriptor of a HostFiles and closes it when it goes.
class HostFd {
 public:
  HostFd() = default;
  HostFd(HostFiles& host, int fd) : host_(&host), fd_(fd) {}
  ~HostFd() { reset(); }
  HostFd(HostFd&& other) noexcept;
  HostFd& operator=(HostFd&& other) noexcept;
  HostFd(const HostFd&) = delete;
  HostFd& operator=(const HostFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  HostFiles& host() const { return *host_; }
  // Gives the descriptor up without closing it.
  int release();
  void reset();

 private:
  HostFiles* host_ = nullptr;
  int fd_ = -1;
};

}  // namespace dk
