#include "platform/diskette_drives.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace dk {

namespace {

// A diskette image file or block device, read with pread.
class FileMedium : public fat::Medium {
 public:
  FileMedium(int fd, uint64_t size, std::string path, const DiskFaultHook& hook)
      : fd_(fd), size_(size), path_(std::move(path)), hook_(hook) {}
  ~FileMedium() override { ::close(fd_); }
  FileMedium(const FileMedium&) = delete;
  FileMedium& operator=(const FileMedium&) = delete;

  uint64_t size() const override { return size_; }
  bool read(uint64_t offset, std::span<uint8_t> out) override {
    if (offset > size_ || out.size() > size_ - offset) return false;
    if (hook_ && hook_(DiskAccess{path_, offset, out.size(), false})) return false;
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
  std::string path_;
  const DiskFaultHook& hook_;
};

// Opens a regular file or a block device; -1 for anything else (a FIFO would
// block, a character device is no diskette). O_NONBLOCK keeps the open itself
// from waiting; it changes nothing for files and disks.
int openMedium(const std::string& path, int flags, uint64_t& size) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    ::close(fd);
    errno = ENODEV;
    return -1;
  }
  if (S_ISREG(st.st_mode)) {
    size = static_cast<uint64_t>(st.st_size);
  } else {
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
      ::close(fd);
      return -1;
    }
    size = static_cast<uint64_t>(end);
  }
  return fd;
}

bool isImageName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "img" || ext == "ima" || ext == "dsk" || ext == "vfd" || ext == "flp";
}

}  // namespace

DisketteDrives::DisketteDrives(DriveMap map, DiskFaultHook hook)
    : map_(std::move(map)), hook_(std::move(hook)) {}

bool DisketteDrives::hasDrive(char letter) const {
  return DriveMap::validLetter(letter) && !map_.pathFor(letter).empty();
}

std::string DisketteDrives::nextInStack(const std::string& folder, int drive) {
  StackListing& stack = stacks_[drive];
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return "";
  const int64_t changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  if (stack.folder != folder || stack.changed != changed) {
    // Images added or removed since the last take are seen at once.
    stack.folder = folder;
    stack.changed = changed;
    stack.names.clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code typeEc;
      if (isImageName(name) && it->is_regular_file(typeEc)) stack.names.push_back(name);
    }
    std::sort(stack.names.begin(), stack.names.end());
  }
  const auto next = std::upper_bound(stack.names.begin(), stack.names.end(), lastTaken_[drive]);
  if (next == stack.names.end()) {
    lastTaken_[drive].clear();  // the pile is used up: empty now, from the start next time
    return "";
  }
  lastTaken_[drive] = *next;
  return folder + "/" + *next;
}

DisketteRead DisketteDrives::readImage(const std::string& path) {
  DisketteRead r;
  uint64_t size = 0;
  const int fd = openMedium(path, O_RDONLY, size);
  if (fd < 0) return r;
  FileMedium medium(fd, size, path, hook_);
  fat::VolumeRead v = fat::readVolume(medium);
  r.image = path;
  if (v.status == fat::VolumeStatus::kOk) {
    r.status = DisketteStatus::kReady;
    r.volume = std::move(v.volume);
  } else {
    r.status =
        v.status == fat::VolumeStatus::kReadError ? DisketteStatus::kReadError : DisketteStatus::kNotReady;
  }
  return r;
}

DisketteRead DisketteDrives::takeNext(char letter) {
  if (!hasDrive(letter)) return {};
  const int drive = letter - 'A';
  const std::string& path = map_.pathFor(letter);
  std::error_code ec;
  std::string image = path;
  if (kept_[drive] && !current_[drive].empty()) {
    image = current_[drive];  // the diskette left in the drive is read again
  } else if (std::filesystem::is_directory(path, ec)) {
    image = nextInStack(path, drive);
    if (image.empty()) {
      current_[drive].clear();
      kept_[drive] = false;
      return {};
    }
  }
  kept_[drive] = false;
  current_[drive].clear();
  DisketteRead r = readImage(image);
  r.image = image;
  if (r.status == DisketteStatus::kReady) current_[drive] = image;
  return r;
}

void DisketteDrives::keepCurrent(char letter) {
  if (hasDrive(letter)) kept_[letter - 'A'] = true;
}

DisketteRead DisketteDrives::rereadCurrent(char letter) {
  const std::string image = currentImage(letter);
  if (image.empty()) return {};
  return readImage(image);
}

std::string DisketteDrives::currentImage(char letter) const {
  return hasDrive(letter) ? current_[letter - 'A'] : std::string();
}

DisketteWrite DisketteDrives::write(char letter, const std::vector<DiskPatch>& patches) {
  const std::string image = currentImage(letter);
  if (image.empty()) return DisketteWrite::kNotReady;
  // An image file without write permission is a write-protected diskette,
  // also for a user (root) whom the system would let write it.
  struct stat st;
  if (::stat(image.c_str(), &st) != 0) return DisketteWrite::kNotReady;
  if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return DisketteWrite::kReadOnly;
  uint64_t size = 0;
  const int fd = openMedium(image, O_RDWR, size);
  if (fd < 0) {
    if (errno == EACCES || errno == EROFS || errno == EPERM) return DisketteWrite::kReadOnly;
    return DisketteWrite::kNotReady;
  }
  DisketteWrite result = DisketteWrite::kWritten;
  for (const DiskPatch& patch : patches) {
    if (patch.offset > size || patch.bytes.size() > size - patch.offset ||
        (hook_ && hook_(DiskAccess{image, patch.offset, patch.bytes.size(), true}))) {
      result = DisketteWrite::kWriteError;
      break;
    }
    size_t done = 0;
    while (done < patch.bytes.size()) {
      const ssize_t n = ::pwrite(fd, patch.bytes.data() + done, patch.bytes.size() - done,
                                 static_cast<off_t>(patch.offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != patch.bytes.size()) {
      result = DisketteWrite::kWriteError;
      break;
    }
  }
  if (::fsync(fd) != 0 && result == DisketteWrite::kWritten) result = DisketteWrite::kWriteError;
  ::close(fd);
  return result;
}

}  // namespace dk
