#pragma once
// The diskette drives: each letter maps to an image file (raw, ImageDisk,
// TeleDisk, CopyQM, or packed alone in a .gz), a block device (a USB floppy
// drive), an archive (.zip, .7z, .tar) whose images are taken one per read in
// the order it holds them (the archive opened once and read from its start
// to its end), or a folder of images and archives taken the same way,
// as if the user fed the next diskette. The drive stack only chooses which
// image a read takes; the read itself is diskette_read.h's, as the batch
// commands' is. Writes go only to the diskette last taken into the drive.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diskette/disk_medium.h"
#include "diskette/diskette_read.h"
#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "platform/status.h"

namespace dk {

// A write to a diskette returns a Status naming the image: ok, or
//   FileFailure WriteProtected  the diskette is write-protected; nothing written
//   FileFailure NotReady        no diskette taken, or it is gone
//   FileFailure DeviceIo        the medium failed part-way (or a patch passes its end)
//   FileFailure Unstorable      the image cannot hold bytes there (an ImageDisk
//                               sector that was bad); nothing written
//   InUse                       another program is writing the diskette; nothing written
// with the errno of the system call that failed, where one did.

using DiskPatch = fat::Patch;

// The diskette last taken into a drive, opened for writing and read again,
// both under an exclusive lock on the image that lasts as long as the object.
// On a drive whose diskettes are write-protected (DriveMap::writeProtected)
// it is opened for reading only, without the lock, and is write-protected.
class OpenDiskette {
 public:
  // Ok when it was read and can be written; else, naming the image,
  //   FileFailure WriteProtected  read, but it cannot be written
  //   InUse                       another program holds its lock
  //   FileFailure NotReady        no diskette taken, or it is gone or no longer a FAT volume
  //   FileFailure DeviceIo        the medium failed while it was read
  const Status& status() const { return status_; }
  // Whether it was read (ok or write-protected): volume() holds it.
  bool wasRead() const { return status_.isOk() || status_.fileError() == FileError::WriteProtected; }
  // The boot sector and root directory as read under the lock (when wasRead()).
  const fat::Volume& volume() const { return volume_; }
  // Whether every patch could be written: ok, or the reason none should be
  // (see the write Status above). Writes nothing.
  Status check(const std::vector<DiskPatch>& patches) const;
  // Writes the patches in order, then flushes them to the medium. Stops at the
  // first failure. Requires: wasRead().
  Status write(const std::vector<DiskPatch>& patches);

 private:
  friend class DisketteDrives;
  // The failure of the medium, told with the image's name.
  Status named(const Status& s) const;

  Status status_ = Status::fileFailure(FileError::NotReady, "no diskette in the drive");
  std::string name_;  // the image as named to the user
  fat::Volume volume_;
  std::unique_ptr<fat::Medium> medium_;
};

class DisketteDrives {
 public:
  // Every system call on the images goes through `host`.
  explicit DisketteDrives(DriveMap map, HostFiles& host = realHostFiles());

  // Whether the letter (A-F) names a drive with a path.
  bool hasDrive(char letter) const;

  // Takes the next diskette into the drive and reads its boot sector and root
  // directory. For an image or device that is the same one every time; for a
  // folder the next image in name order after the one taken last (see
  // isDisketteImageName), an archive in it giving its images in the order it
  // holds them (one without images passed over); for an archive of images the
  // next of them. A member that cannot be read, or an archive damaged part-way,
  // is a diskette not ready, and the next take goes on after it. After the
  // last image the stack reads as empty once, then starts over from the
  // first, as if the user had put the pile back. On failure the drive holds
  // no diskette. With the map's hashContents the diskette is read hashed.
  DisketteRead takeNext(char letter);

  // The diskette last taken into the drive, read again (for the label
  // writer). kNotReady when none was taken or it is no longer there.
  DisketteRead rereadCurrent(char letter);

  // Leaves the diskette last taken in the drive: the next takeNext reads it
  // again instead of taking the next one from a stack (its cataloguing failed).
  void keepCurrent(char letter);

  // The image last taken into the drive, or "", and the member of it when it
  // is an archive.
  std::string currentImage(char letter) const;
  std::string currentMember(char letter) const;

  // Opens the diskette last taken into the drive for writing (see
  // OpenDiskette). NotReady when none was taken or it is no longer there.
  OpenDiskette openForWriting(char letter);

  // Writes the patches, in order, to the diskette last taken into the drive,
  // under its lock, then flushes them to the medium (see the write Status
  // above). WriteProtected when the medium cannot be written, InUse when
  // another program holds its lock: then nothing is written.
  Status write(char letter, const std::vector<DiskPatch>& patches);

 private:
  OpenDiskette openCurrent(char letter, bool readVolume);
  DisketteRead nextInStack(const std::string& folder, int drive);
  bool nextMember(int drive, DisketteRead& read);
  bool startArchive(const std::string& path, int drive, DisketteRead& read);

  // The sorted image names of a stack folder, listed again when the folder changes.
  struct StackListing {
    std::string folder;
    int64_t changed = -1;  // the folder's modification time when listed
    std::vector<std::string> names;
  };

  // The archive a drive takes from, open until its last image is taken; opened
  // again, and as many images passed over as were taken, when it changes.
  struct ArchiveTake {
    std::string path;
    HostFileInfo opened;  // the archive when opened
    std::unique_ptr<fat::PackedReader> reader;
    size_t taken = 0;  // members handed out so far
  };

  DriveMap map_;
  HostFiles& host_;
  std::array<StackListing, 6> stacks_;
  std::array<ArchiveTake, 6> archives_;
  std::array<std::string, 6> current_;        // image taken last, per drive
  std::array<std::string, 6> currentMember_;  // its member, when it is an archive
  std::array<std::string, 6> lastTaken_;      // name in the stack taken last, per drive
  std::array<bool, 6> kept_{};                // the current diskette stays for the next read
};

}  // namespace dk
