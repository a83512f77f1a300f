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

#include "diskette/medium.h"
#include "diskette/packed_image.h"
#include "platform/host_files.h"
#include "platform/status.h"

namespace dk::fat {

enum class MediumAccess { Read, Write };

struct MediumOpen {
  // Ok when open; InUse when another program holds the image's lock (Write
  // only); NotFat when the file adds up as no kind of image; ImageTooLarge
  // when it unpacks past kMaxUnpackedBytes (an archive bomb); NoLibrary when
  // it is packed and libarchive cannot be loaded; Damaged when its archive
  // is; any other failure is a medium not ready (missing, not a file or
  // block device, no such member). A failure names the image and keeps the
  // errno of the call behind it, or says what the file is instead.
  Status status = Status::fileFailure(FileError::NotReady, "");
  std::unique_ptr<Medium> medium;  // when open
  // The image cannot be written: with Write, no write permission bits (also
  // for root; EACCES, EPERM or EROFS), the medium open for reading and
  // locked; or, with either, a kind that is never written (TeleDisk, CopyQM,
  // packed). Every write to it is refused as write-protected.
  bool writeProtected = false;
  // The medium is the sector image an ImageDisk, TeleDisk or CopyQM file
  // decodes to: the bytes stored are not its sectors.
  bool decodes = false;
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

// A file opened once for reading as what it holds: an image, read as
// openDiskMedium reads it (Read), or an archive (a file packed alone too)
// whose members are read in order, each once.
struct ImageFile {
  // As MediumOpen's, for reading; but an archive that cannot be opened is
  // NoLibrary or Damaged with libarchive's words alone, not naming the file.
  Status status = Status::fileFailure(FileError::NotReady, "");
  std::unique_ptr<Medium> medium;         // an image
  std::unique_ptr<PackedReader> archive;  // an archive
  bool readOnlyKind = false;              // the image is a kind never written (TeleDisk, CopyQM)
  bool decodes = false;                   // as MediumOpen's
};
ImageFile openImageFile(const std::string& path, HostFiles& host = realHostFiles());

}  // namespace dk::fat
