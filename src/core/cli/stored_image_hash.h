#pragma once
// The digests of a raw image as stored, worked out on a thread of their own
// while the caller reads and hashes the diskette's files: a scan with hashes
// hashes each image and every file on it, two streams of about the same
// size, and a core each halves the time. The bytes are read here, on the
// caller's thread, before anything else, so every call on the host comes
// in the order a serial read makes them (a fault sweep sees the same calls);
// only the hashing of bytes in memory runs beside. An image past 16 MB, or
// one that decodes to its sectors (ImageDisk, TeleDisk, CopyQM: its stored
// bytes are a file apart from its sectors), is hashed at once, as
// storedImageOf does.
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "diskette/diskette_read.h"

namespace dk {

class StoredImageHash {
 public:
  StoredImageHash(const std::string& path, fat::Medium& medium, bool decodes, HostFiles& host);
  ~StoredImageHash();
  StoredImageHash(const StoredImageHash&) = delete;
  StoredImageHash& operator=(const StoredImageHash&) = delete;

  // What readDisketteMedium takes before the digests are known: whether the image decodes.
  const StoredImage& pending() const { return pending_; }
  // The digests of the bytes stored (none when they could not all be read); waits for them.
  std::optional<hashing::Digests> digests();

 private:
  StoredImage pending_;  // its digests as soon as they are known
  std::vector<uint8_t> bytes_;
  std::future<hashing::Digests> beside_;
};

}  // namespace dk
