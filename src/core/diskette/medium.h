#pragma once
// The bytes of one diskette in sector order, as the FAT reader and the label
// writer see them, whatever holds them: an image in memory, a raw image file,
// a block device or an ImageDisk file.
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/status.h"

namespace dk::fat {

// A read of a medium returns ok, or FileFailure DeviceIo: the device failed
// (with its errno), or a sector in the range is bad or missing.
//
// The writes of a medium return a Status: ok, or FileFailure with
//   WriteProtected  the diskette is write-protected; nothing was written
//   Unstorable      the medium cannot hold bytes there (an ImageDisk sector
//                   that was bad or never read); nothing was written
//   DeviceIo        the device failed, or the range passes the end
// and the errno of the system call that failed, where one did.

// The failure of a write to a diskette that can only be read.
inline Status writeProtectedMedium() {
  return Status::fileFailure(FileError::WriteProtected, "the diskette is write-protected");
}

// The failure of a read of a sector that is bad or missing, or that passes the end.
inline Status unreadableSector() {
  return Status::fileFailure(FileError::DeviceIo, "a sector cannot be read");
}

class Medium {
 public:
  virtual ~Medium() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly out.size() bytes from `offset`: ok, or why not (see above).
  // A range that passes size() is never asked for.
  virtual Status read(uint64_t offset, std::span<uint8_t> out) = 0;

  // Whether `length` bytes at `offset` could be written: ok, or why not.
  // Asks nothing of the device; lets a caller refuse before it writes anything.
  virtual Status canWrite(uint64_t offset, uint64_t length) const {
    (void)offset;
    (void)length;
    return writeProtectedMedium();
  }
  // Puts `bytes` at `offset`. On anything but ok the medium may hold part
  // of them. The bytes are on the diskette for certain only after flush().
  virtual Status write(uint64_t offset, std::span<const uint8_t> bytes) {
    (void)offset;
    (void)bytes;
    return writeProtectedMedium();
  }
  // Makes every write so far durable on the diskette.
  virtual Status flush() { return Status::ok(); }
};

// A medium held in memory (tests, the fuzzer, the benchmark); read only.
class MemoryMedium : public Medium {
 public:
  explicit MemoryMedium(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  Status read(uint64_t offset, std::span<uint8_t> out) override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return unreadableSector();
    if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return Status::ok();
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Whether [offset, offset + length) lies inside a medium of `size` bytes.
inline bool insideMedium(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace dk::fat
