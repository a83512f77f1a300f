#pragma once
// The hashes of a diskette image itself, as DAT files list them: of the image
// as stored (the file's bytes; for a packed image, the archive member's), and
// for ImageDisk, TeleDisk and CopyQM images also of the sector image they
// decode to (every sector in logical order, as a raw image of the same
// diskette holds them). Read 64 KiB at a time, whatever the image's size.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "diskette/medium.h"
#include "hashing/content_hash.h"
#include "platform/host_files.h"
#include "platform/status.h"

namespace dk::fat {

struct MediumHash {
  std::optional<hashing::Digests> digests;  // when every byte could be read
  uint64_t unreadableAt = 0;                // otherwise: the offset of the first 512 bytes that could not
};

// The digests of all of `medium`'s bytes, in sector order.
MediumHash hashMedium(Medium& medium);

struct ImageHashes {
  // Of the image as stored; nullopt when its bytes could not all be read.
  std::optional<hashing::Digests> stored;
  // Of the sector image an ImageDisk, TeleDisk or CopyQM file decodes to;
  // nullopt for a raw image (its stored bytes are its sectors), and where a
  // sector is missing or was read with an error (at sectorsUnreadableAt).
  std::optional<hashing::Digests> sectors;
  std::optional<uint64_t> sectorsUnreadableAt;
};

// A raw image: a file, a block device, or a raw image packed in an archive,
// whose medium's bytes are the bytes stored. One pass.
ImageHashes rawImageHashes(Medium& medium);

// An ImageDisk, TeleDisk or CopyQM image: `stored` the file's (or the
// member's) bytes, `medium` the diskette they decode to.
ImageHashes decodedImageHashes(std::span<const uint8_t> stored, Medium& medium);

struct HostFileHash {
  Status status;  // ok, or why the file could not be read (its path named, the errno kept)
  hashing::Digests digests;
};

// The digests of the host file at `path` (an image as stored, whatever its
// kind), read through `host`.
HostFileHash hashHostFile(const std::string& path, HostFiles& host = realHostFiles());

}  // namespace dk::fat
