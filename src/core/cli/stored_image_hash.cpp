#include "cli/stored_image_hash.h"

#include <algorithm>
#include <span>
#include <system_error>

namespace dk {

namespace {
constexpr uint64_t kMostInMemory = uint64_t{16} << 20;
constexpr size_t kPiece = size_t{64} << 10;  // the pieces hashMedium reads
}  // namespace

StoredImageHash::StoredImageHash(const std::string& path, fat::Medium& medium, bool decodes,
                                 HostFiles& host) {
  const uint64_t size = medium.size();
  if (decodes || size > kMostInMemory) {
    pending_ = storedImageOf(path, medium, decodes, host);
    return;
  }
  bytes_.resize(static_cast<size_t>(size));
  for (uint64_t at = 0; at < size; at += kPiece) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kPiece, size - at));
    if (!medium.read(at, std::span<uint8_t>(bytes_.data() + at, piece)).isOk()) {
      bytes_.clear();
      return;  // not readable whole: no digests
    }
  }
  try {
    beside_ = std::async(std::launch::async, [this] { return hashing::hashBytes(bytes_); });
  } catch (const std::system_error&) {
    // No thread to be had (a process at its limit): the bytes are hashed here.
    pending_.digests = hashing::hashBytes(bytes_);
  }
}

StoredImageHash::~StoredImageHash() {
  if (beside_.valid()) beside_.wait();  // the thread reads bytes_
}

std::optional<hashing::Digests> StoredImageHash::digests() {
  if (beside_.valid()) pending_.digests = beside_.get();
  return pending_.digests;
}

}  // namespace dk
