#include "diskette/disk_medium.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "diskette/image_disk.h"
#include "diskette/packed_image.h"
#include "diskette/read_only_image.h"
#include "platform/host_files.h"
#include "platform/write_all.h"

namespace dk::fat {

namespace {

bool writeRefused(int err) { return err == EACCES || err == EPERM || err == EROFS; }

// The failure of a system call that wrote to the diskette: write-protected
// where the host refused the write, a device error otherwise.
Status writeFailure(int err, const std::string& what) {
  return Status::fileFailure(writeRefused(err) ? FileError::WriteProtected : FileError::DeviceIo, what, err);
}

Status pastTheEnd() {
  return Status::fileFailure(FileError::DeviceIo, "the write passes the end of the diskette");
}

// A sync of the diskette: ok, or the device error with the errno.
Status synced(int err, const std::string& what) {
  return err == 0 ? Status::ok() : Status::fileFailure(FileError::DeviceIo, what, err);
}

// Reads exactly `length` bytes at `offset`: 0, or the errno of the failure
// (ENODATA for a file that ends before).
int readAll(const HostFd& fd, uint64_t offset, uint8_t* out, size_t length) {
  size_t done = 0;
  while (done < length) {
    size_t got = 0;
    if (const int err = fd.host().pread(fd.get(), out + done, length - done, offset + done, got); err != 0)
      return err;
    if (got == 0) return ENODATA;
    done += got;
  }
  return 0;
}

// A raw image file or block device: sector n at byte n * sector size. The
// first bytes, read already to see what the file holds, are kept and serve
// the reads that fall inside them (the boot sector) until the first write.
class RawFileMedium : public Medium {
 public:
  RawFileMedium(HostFd fd, uint64_t size, bool writable, std::vector<uint8_t> head = {})
      : fd_(std::move(fd)), size_(size), writable_(writable), head_(std::move(head)) {}

  uint64_t size() const override { return size_; }

  Status read(uint64_t offset, std::span<uint8_t> out) override {
    if (!insideMedium(offset, out.size(), size_)) return unreadableSector();
    if (offset + out.size() <= head_.size()) {
      std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
      return Status::ok();
    }
    const int err = readAll(fd_, offset, out.data(), out.size());
    return err == 0 ? Status::ok()
                    : Status::fileFailure(FileError::DeviceIo, "cannot read the diskette", err);
  }

  Status canWrite(uint64_t offset, uint64_t length) const override {
    if (!writable_) return writeProtectedMedium();
    return insideMedium(offset, length, size_) ? Status::ok() : pastTheEnd();
  }

  Status write(uint64_t offset, std::span<const uint8_t> bytes) override {
    if (Status can = canWrite(offset, bytes.size()); !can.isOk()) return can;
    head_.clear();  // the file is read from here on
    const int err =
        dk::writeAll(fd_.host(), fd_.get(), bytes.data(), bytes.size(), static_cast<int64_t>(offset));
    return err == 0 ? Status::ok() : writeFailure(err, "cannot write the diskette");
  }

  Status flush() override {
    if (!writable_) return Status::ok();
    return synced(fd_.host().fsync(fd_.get()), "cannot sync the diskette");
  }

 private:
  HostFd fd_;
  uint64_t size_;
  bool writable_;
  std::vector<uint8_t> head_;
};

// An ImageDisk file: read whole into memory and seen through its sector view.
// Writes change the copy in memory; flush() puts them into the file, in place
// where only sector bytes changed, or, where a compressed sector had to be
// stored expanded, as a new file written beside the old one, synced and
// renamed over it, so that a failure part-way leaves the old file whole.
class ImageDiskFileMedium : public Medium {
 public:
  ImageDiskFileMedium(HostFd fd, std::string path, std::unique_ptr<ImageDiskMedium> image, bool writable)
      : fd_(std::move(fd)), path_(std::move(path)), image_(std::move(image)), writable_(writable) {}

  uint64_t size() const override { return image_->size(); }
  Status read(uint64_t offset, std::span<uint8_t> out) override { return image_->read(offset, out); }
  Status canWrite(uint64_t offset, uint64_t length) const override {
    return writable_ ? image_->canWrite(offset, length) : writeProtectedMedium();
  }
  Status write(uint64_t offset, std::span<const uint8_t> bytes) override {
    return writable_ ? image_->write(offset, bytes) : writeProtectedMedium();
  }
  Status flush() override {
    if (!writable_) return Status::ok();
    Status w = image_->layoutChanged() ? replaceFile() : writeInPlace();
    if (w.isOk()) image_->markStored();
    return w;
  }

 private:
  Status writeInPlace() {
    if (!fd_.valid()) return Status::fileFailure(FileError::DeviceIo, "the ImageDisk file is no longer held");
    const std::vector<uint8_t>& file = image_->file();
    for (const auto& [at, length] : image_->changedRanges()) {
      if (const int err =
              dk::writeAll(fd_.host(), fd_.get(), file.data() + at, length, static_cast<int64_t>(at));
          err != 0)
        return writeFailure(err, "cannot write the ImageDisk file");
    }
    return synced(fd_.host().fsync(fd_.get()), "cannot sync the ImageDisk file");
  }

  Status replaceFile() {
    HostFiles& host = fd_.host();
    HostFileInfo st;
    if (!fd_.valid()) return Status::fileFailure(FileError::DeviceIo, "the ImageDisk file is no longer held");
    if (const int err = host.fstat(fd_.get(), st); err != 0)
      return Status::fileFailure(FileError::DeviceIo, "cannot read the state of the ImageDisk file", err);
    // A new file beside the old one, under a name nobody else uses.
    std::string temp;
    int raw = -1;
    int err = EEXIST;
    for (int attempt = 0; err == EEXIST && attempt < 100; ++attempt) {
      temp = path_ + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".new";
      err = host.open(temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, raw);
    }
    if (err != 0) return writeFailure(err, "cannot create the new ImageDisk file " + temp);
    HostFd out(host, raw);
    const std::vector<uint8_t>& file = image_->file();
    err = host.fchmod(out.get(), st.mode & 07777);
    if (err == 0) err = dk::writeAll(host, out.get(), file.data(), file.size(), 0);
    if (err == 0) err = host.fsync(out.get());
    if (err == 0) err = host.rename(temp, path_);
    if (err != 0) {
      (void)host.unlink(temp);
      return Status::fileFailure(FileError::DeviceIo, "cannot write the new ImageDisk file " + temp, err);
    }
    // The rename reaches the disk with the folder.
    const size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    int dirFd = -1;
    const bool folderSynced = host.open(folder, O_RDONLY | O_DIRECTORY, 0, dirFd) == 0 &&
                              host.fsync(HostFd(host, dirFd).get()) == 0;
    // From now on the new file is the diskette: it is held, and locked, in
    // place of the old one. Nobody else can hold the lock of a file this new.
    fd_ = std::move(out);
    if (host.flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) fd_.reset();
    if (!folderSynced) return Status::fileFailure(FileError::DeviceIo, "cannot sync the folder " + folder);
    return fd_.valid() ? Status::ok()
                       : Status::fileFailure(FileError::DeviceIo, "cannot lock the new ImageDisk file");
  }

  HostFd fd_;
  std::string path_;
  std::unique_ptr<ImageDiskMedium> image_;
  bool writable_;
};

// The largest ImageDisk file read: a 2.88M diskette stored uncompressed is
// about 3 MB.
constexpr uint64_t kMaxImageDiskFile = 16u << 20;

// Opens a regular file or a block device; an invalid HostFd (and `err`) for
// anything else. O_NONBLOCK keeps the open itself from waiting; it changes
// nothing for files and disks.
HostFd openImage(HostFiles& host, const std::string& path, int flags, HostFileInfo& st, int& err) {
  int raw = -1;
  err = host.open(path, flags | O_NONBLOCK | O_NOCTTY, 0, raw);
  if (err != 0) return HostFd();
  HostFd fd(host, raw);
  if (host.fstat(fd.get(), st) != 0 || !(st.isRegular() || st.isBlockDevice())) {
    err = ENODEV;
    return HostFd();
  }
  return fd;
}

// A failure that leaves the medium not ready, never in use: only a lock
// another program holds is InUse.
Status notReady(const Status& failure) {
  if (failure.code() != Status::Code::InUse) return failure;
  return Status::fileFailure(FileError::NotReady, failure.message(), failure.errnoValue());
}

// Why an image could not be opened: the errno, or (ENODEV) what it is instead.
Status openFailure(const std::string& path, int err) {
  if (err == ENODEV)
    return Status::fileFailure(FileError::NotAFile, path + " is neither a file nor a block device");
  return Status::fromErrno(err, "cannot open " + path);
}

bool sizeOf(const HostFd& fd, const HostFileInfo& st, uint64_t& size) {
  if (st.isRegular()) {
    size = st.size;
    return true;
  }
  return fd.host().deviceSize(fd.get(), size) == 0;
}

// Opens `path` for writing where it may be written, else for reading, and
// takes its exclusive lock. The lock is taken on the file the path names
// after the lock is held: a file renamed over the old one meanwhile is opened
// again.
Status openLocked(HostFiles& host, const std::string& path, HostFd& fd, HostFileInfo& st,
                  bool& writeProtected) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    HostFileInfo named;
    if (const int err = host.stat(path, named); err != 0) {
      return notReady(Status::fromErrno(err, "cannot open " + path));
    }
    // An image file without write permission is a write-protected diskette,
    // also for a user (root) whom the system would let write it.
    writeProtected = named.isRegular() && !named.anyWriteBit();
    int err = 0;
    if (!writeProtected) {
      fd = openImage(host, path, O_RDWR, st, err);
      if (!fd.valid() && writeRefused(err)) writeProtected = true;
    }
    if (writeProtected) fd = openImage(host, path, O_RDONLY, st, err);
    if (!fd.valid()) return notReady(openFailure(path, err));
    if (const int locked = host.flock(fd.get(), LOCK_EX | LOCK_NB); locked != 0) {
      const Status failed = Status::fromErrno(locked, "cannot lock " + path);
      return locked == EWOULDBLOCK ? failed : notReady(failed);
    }
    if (host.stat(path, named) == 0 && named.sameFile(st)) return Status::ok();
    fd.reset();
  }
  return Status::fileFailure(FileError::Locked, path + " is being replaced by another program");
}

}  // namespace

namespace {

// Opens `path` for reading (no lock); an invalid HostFd and the failure otherwise.
HostFd openForReading(HostFiles& host, const std::string& path, HostFileInfo& st, Status& status) {
  int err = 0;
  HostFd fd = openImage(host, path, O_RDONLY, st, err);
  status = fd.valid() ? Status::ok() : notReady(openFailure(path, err));
  return fd;
}

// The size of the file or device and its first bytes (at most 512): what
// tells what it holds. A raw image serves its boot sector from them.
Status readStart(const HostFd& fd, const HostFileInfo& st, const std::string& path, uint64_t& size,
                 std::vector<uint8_t>& start) {
  if (!sizeOf(fd, st, size))
    return Status::fileFailure(FileError::DeviceIo, "cannot find the size of " + path);
  start.resize(std::min<uint64_t>(size, 512));
  if (const int err = readAll(fd, 0, start.data(), start.size()); err != 0)
    return notReady(Status::fromErrno(err, "cannot read " + path));
  return Status::ok();
}

// The medium of an image file already open, once its first bytes are read.
// `named` is the image as a failure names it (PATH or PATH:MEMBER).
Status mediumOf(HostFd fd, const HostFileInfo& st, uint64_t size, std::vector<uint8_t> start,
                const std::string& path, const std::string& member, bool writable, MediumOpen& result) {
  const bool imageDisk = looksLikeImageDisk(start);
  result.decodes = imageDisk || (member.empty() && isReadOnlyKind(start) && !looksPacked(start));
  if (!imageDisk && (isReadOnlyKind(start) || !member.empty())) {
    // TeleDisk, CopyQM and packed images are read whole and never written.
    RawFileMedium file(std::move(fd), size, false);
    ReadOnlyImage image = openReadOnlyFile(file, member);
    const std::string named = member.empty() ? path : path + ":" + member;
    if (!image.status.isOk()) {
      const Status& s = image.status;
      // A failure keeps its code and errno, and names the image.
      const std::string message = s.code() == Status::Code::NoLibrary
                                      ? named + " is packed, and " + s.message()
                                      : named + ": " + s.message();
      return s.withMessage(message);
    }
    result.writeProtected = true;
    result.medium = std::move(image.medium);
    return Status::ok();
  }
  if (imageDisk) {
    Status malformed = Status::refused(Status::Code::NotFat, path + " is no ImageDisk file that adds up");
    if (!st.isRegular() || size > kMaxImageDiskFile) return malformed;
    std::vector<uint8_t> file(size);
    if (const int err = readAll(fd, 0, file.data(), file.size()); err != 0)
      return notReady(Status::fromErrno(err, "cannot read " + path));
    std::unique_ptr<ImageDiskMedium> image = ImageDiskMedium::open(std::move(file));
    if (!image) return malformed;
    result.medium = std::make_unique<ImageDiskFileMedium>(std::move(fd), path, std::move(image), writable);
    return Status::ok();
  }
  result.medium = std::make_unique<RawFileMedium>(std::move(fd), size, writable, std::move(start));
  return Status::ok();
}

}  // namespace

MediumOpen openDiskMedium(const std::string& path, MediumAccess access, HostFiles& host,
                          const std::string& member) {
  MediumOpen result;
  HostFd fd;
  HostFileInfo st;
  if (access == MediumAccess::Write) {
    result.status = openLocked(host, path, fd, st, result.writeProtected);
  } else {
    fd = openForReading(host, path, st, result.status);
  }
  if (!result.status.isOk()) return result;
  uint64_t size = 0;
  std::vector<uint8_t> start;
  result.status = readStart(fd, st, path, size, start);
  if (!result.status.isOk()) return result;
  const bool writable = access == MediumAccess::Write && !result.writeProtected;
  result.status = mediumOf(std::move(fd), st, size, std::move(start), path, member, writable, result);
  return result;
}

ImageFile openImageFile(const std::string& path, HostFiles& host) {
  ImageFile result;
  HostFileInfo st;
  MediumOpen open;
  HostFd fd = openForReading(host, path, st, result.status);
  if (!result.status.isOk()) return result;
  uint64_t size = 0;
  std::vector<uint8_t> start;
  result.status = readStart(fd, st, path, size, start);
  if (!result.status.isOk()) return result;
  if (looksPacked(start) && !looksLikeImageDisk(start)) {
    auto file = std::make_unique<RawFileMedium>(std::move(fd), size, false, std::move(start));
    Status opened;
    result.archive = PackedReader::open(std::move(file), opened);
    result.status = opened;
    return result;
  }
  result.status = mediumOf(std::move(fd), st, size, std::move(start), path, "", false, open);
  result.medium = std::move(open.medium);
  result.readOnlyKind = open.writeProtected;
  result.decodes = open.decodes;
  return result;
}

}  // namespace dk::fat
