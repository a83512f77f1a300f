#pragma once
// Opens the medium behind a drive path: a raw image file, a block device (a
// USB floppy drive), an ImageDisk, TeleDisk or CopyQM file, or an image
// packed in an archive, chosen by what the file holds (an ImageDisk file
// starts with "IMD ", see each reader for the others). A medium opened for
// writing holds an exclusive advisory lock (flock) on the image until it goes,
// so that two programs never write one diskette at once.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fat/medium.h"
#include "platform/fat/packed_image.h"
#include "platform/host_files.h"
#include "platform/status.h"

namespace dk::fat {

enum class MediumAccess { Read, Write };

struct MediumOpen {
  // Ok when open; InUse when another program holds the image's lock (Write
  // only); any other failure is a medium not ready (missing, not a file or
  // block device, or an ImageDisk file that does not add up). A failure names
  // the image and keeps the errno of the call behind it, or says what the
  // file is instead.
  Status status = Status::fileFailure(FileError::NotReady, "");
  std::unique_ptr<Medium> medium;  // when open
  // kWrite only: the image cannot be written (no write permission bits, also
  // for root; EACCES, EPERM or EROFS). The medium is open for reading and
  // locked, and every write to it is kReadOnly.
  bool writeProtected = false;
  // Not ready: the image unpacks past kMaxUnpackedBytes (an archive bomb).
  bool tooLarge = false;
  // Not ready: the image is packed, and libarchive cannot be loaded: why.
  std::string missingLibrary;
};

// Opens `path` for reading, or for reading and writing under the lock. A
// regular file or a block device is accepted; a FIFO or character device is
// not ready (it would block, or is no diskette). Every system call goes
// through `host`.
// A TeleDisk or CopyQM file, or an archive, is read whole into memory and is
// write-protected (see read_only_image.h); `member` names the image inside an
// archive ("" for a file packed alone, and for every other kind of file).
MediumOpen openDiskMedium(const std::string& path, MediumAccess access, HostFiles& host = realHostFiles(),
                          const std::string& member = "");

// The diskette images the archive at `path` holds (see listPackedImages);
// kBroken with none for a file that is no archive or cannot be read.
PackedListing listPackedFile(const std::string& path, HostFiles& host = realHostFiles());

}  // namespace dk::fat
