#include "platform/fat/disk_medium.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/fat/image_disk.h"
#include "platform/fat/read_only_image.h"
#include "platform/write_all.h"

namespace dk::fat {

namespace {

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool writeRefused(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// A raw image file or block device: sector n at byte n * sector size.
class RawFileMedium : public Medium {
 public:
  RawFileMedium(Fd fd, uint64_t size, bool writable) : fd_(std::move(fd)), size_(size), writable_(writable) {}

  uint64_t size() const override { return size_; }

  bool read(uint64_t offset, std::span<uint8_t> out) override {
    if (!insideMedium(offset, out.size(), size_)) return false;
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  MediumWrite canWrite(uint64_t offset, uint64_t length) const override {
    if (!writable_) return MediumWrite::kReadOnly;
    return insideMedium(offset, length, size_) ? MediumWrite::kDone : MediumWrite::kFailed;
  }

  MediumWrite write(uint64_t offset, std::span<const uint8_t> bytes) override {
    const MediumWrite can = canWrite(offset, bytes.size());
    if (can != MediumWrite::kDone) return can;
    const int err = dk::writeAll(fd_.get(), bytes.data(), bytes.size(), static_cast<int64_t>(offset));
    if (err == 0) return MediumWrite::kDone;
    return writeRefused(err) ? MediumWrite::kReadOnly : MediumWrite::kFailed;
  }

  MediumWrite flush() override {
    if (!writable_) return MediumWrite::kDone;
    return ::fsync(fd_.get()) == 0 ? MediumWrite::kDone : MediumWrite::kFailed;
  }

 private:
  Fd fd_;
  uint64_t size_;
  bool writable_;
};

bool readAll(const Fd& fd, uint64_t offset, uint8_t* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd.get(), out + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// An ImageDisk file: read whole into memory and seen through its sector view.
// Writes change the copy in memory; flush() puts them into the file, in place
// where only sector bytes changed, or, where a compressed sector had to be
// stored expanded, as a new file written beside the old one, synced and
// renamed over it, so that a failure part-way leaves the old file whole.
class ImageDiskFileMedium : public Medium {
 public:
  ImageDiskFileMedium(Fd fd, std::string path, std::unique_ptr<ImageDiskMedium> image, bool writable)
      : fd_(std::move(fd)), path_(std::move(path)), image_(std::move(image)), writable_(writable) {}

  uint64_t size() const override { return image_->size(); }
  bool read(uint64_t offset, std::span<uint8_t> out) override { return image_->read(offset, out); }
  MediumWrite canWrite(uint64_t offset, uint64_t length) const override {
    return writable_ ? image_->canWrite(offset, length) : MediumWrite::kReadOnly;
  }
  MediumWrite write(uint64_t offset, std::span<const uint8_t> bytes) override {
    return writable_ ? image_->write(offset, bytes) : MediumWrite::kReadOnly;
  }
  MediumWrite flush() override {
    if (!writable_) return MediumWrite::kDone;
    const MediumWrite w = image_->layoutChanged() ? replaceFile() : writeInPlace();
    if (w == MediumWrite::kDone) image_->markStored();
    return w;
  }

 private:
  MediumWrite writeInPlace() {
    if (!fd_.valid()) return MediumWrite::kFailed;
    const std::vector<uint8_t>& file = image_->file();
    for (const auto& [at, length] : image_->changedRanges()) {
      if (dk::writeAll(fd_.get(), file.data() + at, length, static_cast<int64_t>(at)) != 0)
        return writeRefused(errno) ? MediumWrite::kReadOnly : MediumWrite::kFailed;
    }
    return ::fsync(fd_.get()) == 0 ? MediumWrite::kDone : MediumWrite::kFailed;
  }

  MediumWrite replaceFile() {
    struct stat st;
    if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0) return MediumWrite::kFailed;
    std::string temp = path_ + ".XXXXXX";
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (!out.valid()) return writeRefused(errno) ? MediumWrite::kReadOnly : MediumWrite::kFailed;
    const std::vector<uint8_t>& file = image_->file();
    const bool written = ::fchmod(out.get(), st.st_mode & 07777) == 0 &&
                         dk::writeAll(out.get(), file.data(), file.size(), 0) == 0 && ::fsync(out.get()) == 0;
    if (!written || ::rename(temp.c_str(), path_.c_str()) != 0) {
      ::unlink(temp.c_str());
      return MediumWrite::kFailed;
    }
    // The rename reaches the disk with the folder.
    const size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool folderSynced = dir.valid() && ::fsync(dir.get()) == 0;
    // From now on the new file is the diskette: it is held, and locked, in
    // place of the old one. Nobody else can hold the lock of a file this new.
    fd_ = std::move(out);
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) fd_.reset();
    return folderSynced && fd_.valid() ? MediumWrite::kDone : MediumWrite::kFailed;
  }

  Fd fd_;
  std::string path_;
  std::unique_ptr<ImageDiskMedium> image_;
  bool writable_;
};

// The largest ImageDisk file read: a 2.88M diskette stored uncompressed is
// about 3 MB.
constexpr uint64_t kMaxImageDiskFile = 16u << 20;

// Shows every access to the fault hook, which may fail it (tests).
class HookedMedium : public Medium {
 public:
  HookedMedium(std::unique_ptr<Medium> inner, std::string path, DiskFaultHook hook)
      : inner_(std::move(inner)), path_(std::move(path)), hook_(std::move(hook)) {}
  uint64_t size() const override { return inner_->size(); }
  bool read(uint64_t offset, std::span<uint8_t> out) override {
    if (!insideMedium(offset, out.size(), size())) return false;
    if (hook_(DiskAccess{path_, offset, out.size(), false})) return false;
    return inner_->read(offset, out);
  }
  MediumWrite canWrite(uint64_t offset, uint64_t length) const override {
    return inner_->canWrite(offset, length);
  }
  MediumWrite write(uint64_t offset, std::span<const uint8_t> bytes) override {
    const MediumWrite can = inner_->canWrite(offset, bytes.size());
    if (can != MediumWrite::kDone) return can;
    if (hook_(DiskAccess{path_, offset, bytes.size(), true})) return MediumWrite::kFailed;
    return inner_->write(offset, bytes);
  }
  MediumWrite flush() override {
    if (hook_(DiskAccess{path_, 0, 0, false, true})) return MediumWrite::kFailed;
    return inner_->flush();
  }

 private:
  std::unique_ptr<Medium> inner_;
  std::string path_;
  DiskFaultHook hook_;
};

// Opens a regular file or a block device; an invalid Fd for anything else.
// O_NONBLOCK keeps the open itself from waiting; it changes nothing for files
// and disks.
Fd openImage(const std::string& path, int flags, struct stat& st) {
  Fd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return fd;
  if (::fstat(fd.get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    errno = ENODEV;
    return Fd();
  }
  return fd;
}

bool sizeOf(const Fd& fd, const struct stat& st, uint64_t& size) {
  if (S_ISREG(st.st_mode)) {
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  const off_t end = ::lseek(fd.get(), 0, SEEK_END);
  if (end < 0) return false;
  size = static_cast<uint64_t>(end);
  return true;
}

// Opens `path` for writing where it may be written, else for reading, and
// takes its exclusive lock. The lock is taken on the file the path names
// after the lock is held: a file renamed over the old one meanwhile is opened
// again.
MediumOpenStatus openLocked(const std::string& path, Fd& fd, struct stat& st, bool& writeProtected) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat named;
    if (::stat(path.c_str(), &named) != 0) return MediumOpenStatus::kNotReady;
    // An image file without write permission is a write-protected diskette,
    // also for a user (root) whom the system would let write it.
    writeProtected = S_ISREG(named.st_mode) && (named.st_mode & 0222) == 0;
    if (!writeProtected) {
      fd = openImage(path, O_RDWR, st);
      if (!fd.valid() && writeRefused(errno)) writeProtected = true;
    }
    if (writeProtected) fd = openImage(path, O_RDONLY, st);
    if (!fd.valid()) return MediumOpenStatus::kNotReady;
    int locked;
    do {
      locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return errno == EWOULDBLOCK ? MediumOpenStatus::kInUse : MediumOpenStatus::kNotReady;
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
      return MediumOpenStatus::kOpen;
    fd.reset();
  }
  return MediumOpenStatus::kInUse;
}

}  // namespace

MediumOpen openDiskMedium(const std::string& path, MediumAccess access, DiskFaultHook hook,
                          const std::string& member) {
  MediumOpen result;
  Fd fd;
  struct stat st;
  if (access == MediumAccess::kWrite) {
    result.status = openLocked(path, fd, st, result.writeProtected);
    if (result.status != MediumOpenStatus::kOpen) return result;
    result.status = MediumOpenStatus::kNotReady;
  } else {
    fd = openImage(path, O_RDONLY, st);
    if (!fd.valid()) return result;
  }
  uint64_t size = 0;
  if (!sizeOf(fd, st, size)) return result;
  const bool writable = access == MediumAccess::kWrite && !result.writeProtected;
  // What the file holds chooses the medium.
  std::vector<uint8_t> start(std::min<uint64_t>(size, 512));
  if (!readAll(fd, 0, start.data(), start.size())) return result;
  const bool imageDisk = looksLikeImageDisk(start);
  std::unique_ptr<Medium> medium;
  if (!imageDisk && (isReadOnlyKind(start) || !member.empty())) {
    // TeleDisk, CopyQM and packed images are read whole and never written.
    RawFileMedium file(std::move(fd), size, false);
    ReadOnlyImage image = openReadOnlyFile(file, member);
    result.tooLarge = image.status == ReadOnlyStatus::kTooLarge;
    if (image.status != ReadOnlyStatus::kOpen) return result;
    result.writeProtected = true;
    medium = std::move(image.medium);
  } else if (!member.empty()) {
    return result;
  } else if (imageDisk) {
    if (!S_ISREG(st.st_mode) || size > kMaxImageDiskFile) return result;
    std::vector<uint8_t> file(size);
    if (!readAll(fd, 0, file.data(), file.size())) return result;
    std::unique_ptr<ImageDiskMedium> image = ImageDiskMedium::open(std::move(file));
    if (!image) return result;
    medium = std::make_unique<ImageDiskFileMedium>(std::move(fd), path, std::move(image), writable);
  } else {
    medium = std::make_unique<RawFileMedium>(std::move(fd), size, writable);
  }
  if (hook) medium = std::make_unique<HookedMedium>(std::move(medium), path, std::move(hook));
  result.medium = std::move(medium);
  result.status = MediumOpenStatus::kOpen;
  return result;
}

PackedListing listPackedFile(const std::string& path) {
  struct stat st;
  Fd fd = openImage(path, O_RDONLY, st);
  uint64_t size = 0;
  if (!fd.valid() || !S_ISREG(st.st_mode) || !sizeOf(fd, st, size)) return {};
  std::vector<uint8_t> start(std::min<uint64_t>(size, 512));
  if (!readAll(fd, 0, start.data(), start.size()) || !looksPacked(start)) return {};
  RawFileMedium file(std::move(fd), size, false);
  return listPackedImages(file);
}

}  // namespace dk::fat
