#pragma once
// One diskette read from where it is kept, as every reader takes it (the
// drives of R, the batch commands): an image file, a block device, an
// archive's member or a medium already open, read into its volume (the boot
// sector and the root directory) and its whole tree through the FAT, with
// its contents hashed when asked; and which files of a folder are images.
#include <optional>
#include <string>
#include <vector>

#include "diskette/directory_tree.h"
#include "diskette/disk_medium.h"
#include "diskette/fat_volume.h"
#include "diskette/file_contents.h"
#include "diskette/image_hashes.h"
#include "diskette/packed_image.h"
#include "platform/host_files.h"
#include "platform/status.h"

namespace dk {

struct DisketteRead {
  // Ok when the diskette is ready; else naming the image, with the errno
  // where a system call failed:
  //   FileFailure DeviceIo  the medium failed while it was read
  //   FileFailure NotReady  no drive path, missing image, empty stack,
  //                         unopenable device
  //   FileFailure NotAFile  a member named as an image is a link, device or FIFO
  //   NotFat                no FAT volume (or no image kind that adds up)
  //   ImageTooLarge         it unpacks past the limit (an archive bomb)
  //   NoLibrary             it is packed, and libarchive cannot be loaded
  //   Damaged               its archive is damaged: libarchive's reason
  Status status = Status::fileFailure(FileError::NotReady, "");
  fat::Volume volume;  // when ready
  // When ready: every entry at any depth, the FAT's free space, and what
  // the walk through the subdirectories noted.
  fat::DirectoryTree tree;
  std::string image;   // the image file or device taken; empty when none
  std::string member;  // the image inside the archive `image`; empty when it is no archive
  // Whether the diskette can never be written (TeleDisk, CopyQM, packed).
  bool readOnlyKind = false;
  // When it was read with its contents hashed: one FileContent per entry of
  // `tree` (each file's digests, or where its chain broke), and the image's
  // digests as stored and, for a kind that decodes to sectors, of those.
  bool hashed = false;
  std::vector<fat::FileContent> contents;
  fat::ImageHashes imageHashes;
};

// What a read that hashes knows of the image as stored.
struct StoredImage {
  std::optional<hashing::Digests> digests;  // of the bytes stored; none when they could not all be read
  bool decodes = false;                     // they decode to the sectors (ImageDisk, TeleDisk, CopyQM)
};

// A failure to open an image, as a drive tells it: a refusal keeps its code,
// anything else is a diskette not ready, with the errno of the call behind it.
Status notReadyUnlessRefused(const Status& s);

// How a diskette taken is named to the user: the image's file name, and the
// member inside an archive after a colon ("games.zip:DISK2.IMG").
std::string disketteName(const std::string& image, const std::string& member);

// Whether a file in a folder of images is taken as a diskette image: a name
// ending .img .ima .dsk .vfd .flp .imd .td0 or .cqm, or an archive's .zip .7z
// .tar .gz .tgz .bz2 or .xz (any case), not hidden.
bool isDisketteImageName(const std::string& name);

// Whether the entry `e` of `folder` is one imageNamesIn takes (a link or an
// entry of no type is asked of stat).
bool isImageFileIn(const std::string& folder, const HostFolderEntry& e, HostFiles& host);

// The names (not paths) of the files in `folder` that isDisketteImageName
// takes and that are regular files (also through a symbolic link), in byte
// order: a folder of images as a drive's stack and a scan take it. 0, or the
// errno of a folder that cannot be read (`names` then empty).
int imageNamesIn(const std::string& folder, std::vector<std::string>& names,
                 HostFiles& host = realHostFiles());

// Reads the boot sector and root directory of the image file or device at
// `path` (of its member `member` when it is an archive), as a drive does when
// the diskette is taken (no lock: reading only); with `hash`, hashed as
// readDisketteMedium does.
DisketteRead readDisketteImage(const std::string& path, HostFiles& host = realHostFiles(),
                               const std::string& member = "", bool hash = false);

// The diskette on `medium`, the image `path` (of its member `member`), read
// as readDisketteImage reads it.
// With `hash`, a volume read also has its files' contents hashed, and the
// sectors when the image decodes to them (`hash` gives the stored digests).
DisketteRead readDisketteMedium(fat::Medium& medium, const std::string& path, const std::string& member,
                                bool readOnlyKind, const StoredImage* hash = nullptr);

// The diskette an archive's member holds, as PackedReader handed it out;
// with `hash`, hashed as readDisketteMedium does, the member's bytes as the
// image stored.
DisketteRead readMemberImage(const std::string& archive, fat::PackedMember member, bool hash = false);

// The digests of the image file `path` as stored, already open as `medium`
// (whose `decodes` says whether its bytes are its sectors): one pass over a
// raw image, the file read apart from its sectors otherwise.
StoredImage storedImageOf(const std::string& path, fat::Medium& medium, bool decodes, HostFiles& host);

}  // namespace dk
