#include "platform/fat/packed_image.h"

#include <stdio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/fat/archive_library.h"
#include "platform/fat/sector_image.h"

namespace dk::fat {

namespace {

// What a walk through a compressed or solid archive may unpack to reach its
// members: a bomb that would take minutes to walk is not read.
constexpr int64_t kMaxWalkedBytes = int64_t{1} << 30;
constexpr size_t kMaxMembers = 65536;
constexpr size_t kReadChunk = size_t{64} * 1024;

std::string lowerExtension(std::string_view name) {
  const size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

bool oneOf(const std::string& ext, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

// libarchive's functions. Requires: the library was loaded (openArchive
// returns no archive otherwise), so only code holding an archive calls this.
const ArchiveLibrary& la() {
  std::string unused;
  return *archiveLibrary(unused);
}

// The archive's bytes, read through the medium for libarchive.
struct Source {
  Medium& medium;
  uint64_t at = 0;
  std::array<uint8_t, kReadChunk> buffer{};
};

la_ssize_t readSource(struct archive* a, void* data, const void** out) {
  Source& s = *static_cast<Source*>(data);
  const uint64_t n = std::min<uint64_t>(s.buffer.size(), s.medium.size() - std::min(s.at, s.medium.size()));
  if (n > 0 && !s.medium.read(s.at, std::span<uint8_t>(s.buffer.data(), n))) {
    la().set_error(a, EIO, "read error");
    return -1;
  }
  s.at += n;
  *out = s.buffer.data();
  return static_cast<la_ssize_t>(n);
}

la_int64_t seekSource(struct archive*, void* data, la_int64_t offset, int whence) {
  Source& s = *static_cast<Source*>(data);
  const int64_t base = whence == SEEK_SET   ? 0
                       : whence == SEEK_CUR ? static_cast<int64_t>(s.at)
                                            : static_cast<int64_t>(s.medium.size());
  const int64_t to = base + offset;
  if (to < 0) return ARCHIVE_FATAL;
  s.at = static_cast<uint64_t>(to);
  return to;
}

la_int64_t skipSource(struct archive*, void* data, la_int64_t request) {
  Source& s = *static_cast<Source*>(data);
  const uint64_t left = s.medium.size() - std::min(s.at, s.medium.size());
  const uint64_t n = std::min<uint64_t>(left, request < 0 ? 0 : static_cast<uint64_t>(request));
  s.at += n;
  return static_cast<la_int64_t>(n);
}

struct ArchiveFree {
  void operator()(struct archive* a) const { la().read_free(a); }
};
using ArchivePtr = std::unique_ptr<struct archive, ArchiveFree>;

// An archive opened for reading from the medium; null when libarchive cannot
// read it.
// Null when the archive cannot be opened, `noLibrary` telling whether that
// is because libarchive cannot be loaded (then no packed image can be read).
ArchivePtr openArchive(Source& source, bool& noLibrary) {
  std::string problem;
  noLibrary = archiveLibrary(problem) == nullptr;
  if (noLibrary) return nullptr;
  ArchivePtr a(la().read_new());
  if (!a) return a;
  la().support_filter_gzip(a.get());
  la().support_filter_bzip2(a.get());
  la().support_filter_xz(a.get());
  la().support_format_zip(a.get());
  la().support_format_7zip(a.get());
  la().support_format_tar(a.get());
  la().support_format_gnutar(a.get());
  la().support_format_raw(a.get());
  la().set_read_callback(a.get(), readSource);
  la().set_seek_callback(a.get(), seekSource);
  la().set_skip_callback(a.get(), skipSource);
  la().set_callback_data(a.get(), &source);
  if (la().open1(a.get()) != ARCHIVE_OK) a.reset();
  return a;
}

// Whether the archive is a compressed file of one image (raw under a filter).
bool packedAlone(struct archive* a) { return la().format(a) == ARCHIVE_FORMAT_RAW; }

// Whether walking past members costs unpacking them.
bool walkUnpacks(struct archive* a) {
  return la().filter_count(a) > 1 || la().format(a) == ARCHIVE_FORMAT_7ZIP;
}

bool isFile(struct archive_entry* e) { return la().entry_filetype(e) == AE_IFREG; }

std::string nameOf(struct archive_entry* e) {
  const char* name = la().entry_pathname(e);
  return name ? name : "";
}

}  // namespace

bool hasImageExtension(std::string_view name) {
  return oneOf(lowerExtension(name), {"img", "ima", "dsk", "vfd", "flp", "imd", "td0", "cqm"});
}

bool hasPackedExtension(std::string_view name) {
  return oneOf(lowerExtension(name), {"zip", "7z", "tar", "gz", "tgz", "bz2", "xz"});
}

bool looksPacked(std::span<const uint8_t> b) {
  auto starts = [&](std::string_view magic, size_t at = 0) {
    return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
  };
  using namespace std::string_view_literals;
  return starts("\x1F\x8B"sv) || starts("BZh"sv) ||
         starts(
             "\xFD"
             "7zXZ\0"sv) ||
         starts("PK\x03\x04"sv) || starts("PK\x05\x06"sv) || starts("7z\xBC\xAF\x27\x1C"sv) ||
         starts("ustar"sv, 257);
}

std::string archiveLibraryProblem() {
  std::string problem;
  (void)archiveLibrary(problem);
  return problem;
}

PackedListing listPackedImages(Medium& medium) {
  PackedListing listing;
  auto source = std::make_unique<Source>(Source{medium});
  bool noLibrary = false;
  ArchivePtr a = openArchive(*source, noLibrary);
  if (!a) {
    if (noLibrary) listing.status = PackedStatus::NoLibrary;
    return listing;
  }
  struct archive_entry* entry;
  int64_t walked = 0;
  for (size_t members = 0;; ++members) {
    const int r = la().next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return listing;
    if (packedAlone(a.get())) {
      // Unpacked only to tell a compressed image from a compressed file of
      // nothing readable; its name is not its own.
      if (la().filter_count(a.get()) <= 1) return listing;  // no filter: not packed at all
      listing.single = true;
      listing.images = {""};
      listing.status = PackedStatus::Ok;
      return listing;
    }
    if (members >= kMaxMembers) return listing;
    walked += std::max<int64_t>(0, la().entry_size(entry));
    if (walkUnpacks(a.get()) && walked > kMaxWalkedBytes) {
      listing.status = PackedStatus::TooLarge;
      return listing;
    }
    const std::string name = nameOf(entry);
    if (isFile(entry) && hasImageExtension(name)) listing.images.push_back(name);
  }
  std::sort(listing.images.begin(), listing.images.end());
  listing.status = PackedStatus::Ok;
  return listing;
}

Unpacked unpackImage(Medium& medium, const std::string& name) {
  Unpacked result;
  auto source = std::make_unique<Source>(Source{medium});
  bool noLibrary = false;
  ArchivePtr a = openArchive(*source, noLibrary);
  if (!a) {
    if (noLibrary) result.status = PackedStatus::NoLibrary;
    return result;
  }
  struct archive_entry* entry;
  int64_t walked = 0;
  for (size_t members = 0; members < kMaxMembers; ++members) {
    const int r = la().next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return result;
    const bool alone = packedAlone(a.get());
    if (alone && la().filter_count(a.get()) <= 1) return result;
    if (alone != name.empty() || (!alone && (!isFile(entry) || nameOf(entry) != name))) {
      walked += std::max<int64_t>(0, la().entry_size(entry));
      if (walkUnpacks(a.get()) && walked > kMaxWalkedBytes) {
        result.status = PackedStatus::TooLarge;
        return result;
      }
      if (alone) break;
      continue;
    }
    if (la().entry_size_is_set(entry) && la().entry_size(entry) > static_cast<int64_t>(kMaxUnpackedBytes)) {
      result.status = PackedStatus::TooLarge;
      return result;
    }
    std::array<uint8_t, kReadChunk> chunk;
    for (;;) {
      const la_ssize_t n = la().read_data(a.get(), chunk.data(), chunk.size());
      if (n < 0) return result;  // damaged data
      if (n == 0) break;
      if (result.bytes.size() + static_cast<size_t>(n) > kMaxUnpackedBytes) {
        result.bytes.clear();
        result.status = PackedStatus::TooLarge;
        return result;
      }
      result.bytes.insert(result.bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    result.status = PackedStatus::Ok;
    return result;
  }
  result.status = PackedStatus::NoSuchMember;
  return result;
}

}  // namespace dk::fat
