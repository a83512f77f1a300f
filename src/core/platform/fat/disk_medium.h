#pragma once
// Opens the medium behind a drive path: a raw image file, a block device (a
// USB floppy drive), an ImageDisk, TeleDisk or CopyQM file, or an image
// packed in an archive, chosen by what the file holds (an ImageDisk file
// starts with "IMD ", see each reader for the others). A medium opened for
// writing holds an exclusive advisory lock (flock) on the image until it goes,
// so that two programs never write one diskette at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/fat/medium.h"
#include "platform/fat/packed_image.h"

namespace dk::fat {

// One access to a diskette, shown to the fault hook before it is made.
struct DiskAccess {
  std::string path;  // the image or device
  uint64_t offset = 0;
  uint64_t length = 0;
  bool write = false;
  bool flush = false;  // a flush of the writes so far (offset and length 0, write false)
};
// Returns true to make the access fail as a device error would (tests).
using DiskFaultHook = std::function<bool(const DiskAccess&)>;

enum class MediumAccess { kRead, kWrite };

enum class MediumOpenStatus {
  kOpen,
  kNotReady,  // missing, not a file or block device, or an ImageDisk file that does not add up
  kInUse,     // another program holds the image's lock (kWrite only)
};

struct MediumOpen {
  MediumOpenStatus status = MediumOpenStatus::kNotReady;
  std::unique_ptr<Medium> medium;  // when kOpen
  // kWrite only: the image cannot be written (no write permission bits, also
  // for root; EACCES, EPERM or EROFS). The medium is open for reading and
  // locked, and every write to it is kReadOnly.
  bool writeProtected = false;
  // kNotReady: the image unpacks past kMaxUnpackedBytes (an archive bomb).
  bool tooLarge = false;
};

// Opens `path` for reading, or for reading and writing under the lock. A
// regular file or a block device is accepted; a FIFO or character device is
// not ready (it would block, or is no diskette). Every read and write of the
// medium is shown to `hook` first.
// A TeleDisk or CopyQM file, or an archive, is read whole into memory and is
// write-protected (see read_only_image.h); `member` names the image inside an
// archive ("" for a file packed alone, and for every other kind of file).
MediumOpen openDiskMedium(const std::string& path, MediumAccess access, DiskFaultHook hook = {},
                          const std::string& member = "");

// The diskette images the archive at `path` holds (see listPackedImages);
// kBroken with none for a file that is no archive or cannot be read.
PackedListing listPackedFile(const std::string& path);

}  // namespace dk::fat
