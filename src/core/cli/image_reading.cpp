#include "cli/image_reading.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "cli/cli_text.h"
#include "cli/stored_image_hash.h"
#include "deep_index/indexed_tree.h"
#include "diskette/disk_medium.h"
#include "diskette/diskette_read.h"
#include "diskette/packed_image.h"
#include "input/diskette_listing.h"
#include "input/diskette_rows.h"
#include "text/text.h"

namespace dk {

namespace {

namespace fs = std::filesystem;

// The file and the member of an image named in the lists.
std::pair<std::string, std::string> splitImage(const std::string& image) {
  const size_t nul = image.find('\0');
  if (nul == std::string::npos) return {image, ""};
  return {image.substr(0, nul), image.substr(nul + 1)};
}

// The image's file name (the member's inside an archive) without its
// extension, as a label typed for it would be kept. An image packed alone
// (DISK2.IMG.GZ) loses both extensions.
std::string labelFromImageName(const std::string& path, const std::string& member) {
  std::string name = fs::path(member.empty() ? path : member).filename().string();
  auto dropExtension = [&] {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  };
  if (member.empty() && fat::hasPackedExtension(name)) dropExtension();
  dropExtension();
  return fitLeft(filterTypedLabel(name), 11);
}

}  // namespace

std::string shownImage(const std::string& image) {
  const auto [path, member] = splitImage(image);
  return member.empty() ? path : path + ":" + member;
}

namespace {

// What the user is told of a failure to read an image or member, without
// its name: the system's words where a call on the file failed (`opening`:
// while it was opened and its first bytes read).
std::string problemOf(const Status& s, const std::string& path, bool opening = false) {
  switch (s.code()) {
    case Status::Code::NotFat:
      return "not a FAT12/FAT16 diskette image";
    case Status::Code::ImageTooLarge:
      return "unpacks to more than 16 MB - not read";
    case Status::Code::NoLibrary:
      return "a packed image, and " + fat::archiveLibraryProblem();
    default:
      break;
  }
  std::error_code ec;
  const int err = s.errnoValue();
  const std::string said = err != 0 && err != ENOENT ? std::string(" (") + std::strerror(err) + ")" : "";
  return !fs::exists(path, ec)                              ? "no such file"
         : s.fileError() == FileError::DeviceIo && !opening ? "read error" + said
         : !said.empty()                                    ? "cannot be read" + said
                                                            : "not a FAT12/FAT16 diskette image";
}

ImageRead failedRead(std::string problem) {
  ImageRead read;
  read.problem = std::move(problem);
  return read;
}

// The entries of a diskette read.
ImageRead readOf(const DisketteRead& disk, bool labelFromName, const std::string& path,
                 const std::string& member) {
  if (!disk.status.isOk()) return failedRead(problemOf(disk.status, path));
  ImageRead read;
  const DisketteListing listing = listRootDirectory(disk.volume.root, kDefaultDosMajorVersion);
  if (listing.entries.empty()) {
    read.outcome = ImageRead::Outcome::Bypassed;
    read.problem = "no files on this diskette - bypassed";
    return read;
  }
  read.outcome = ImageRead::Outcome::Read;
  const std::string own = catalogLabelOf(listing);
  read.ownLabel = own.empty() ? "" : fitLeft(own, 11);
  read.labelFromName = own.empty() && labelFromName;
  read.label = fitLeft(read.labelFromName ? labelFromImageName(path, member) : own, 11);
  DisketteRows rows = disketteRows(disk, listing, read.label);
  read.diskette.records = std::move(rows.records);
  for (const ListedEntry& e : listing.entries) read.byteTotal += e.size;
  read.tree = std::move(rows.tree);
  return read;
}

// A failure of the archive itself, with libarchive's words.
std::string archiveProblem(const Status& s, bool partWay) {
  if (s.code() == Status::Code::NoLibrary) return "a packed image, and " + s.message();
  if (s.code() == Status::Code::Damaged)
    return "damaged archive (" + s.message() + ")" + (partWay ? " - the rest not read" : "");
  if (s.code() == Status::Code::ImageTooLarge) return s.message();
  return "read error" + (s.errnoValue() != 0 ? std::string(" (") + std::strerror(s.errnoValue()) + ")" : "");
}

// Why a member was not read.
std::string memberProblem(const Status& s, const std::string& path) {
  if (s.code() == Status::Code::Damaged) return "damaged in the archive (" + s.message() + ")";
  if (s.fileError() == FileError::NotAFile) return s.message();
  return problemOf(s, path);
}

}  // namespace

ImagesRead readImagesIn(const std::string& path, bool labelFromName, HostFiles& host,
                        const std::function<NextImage(const std::string& image, ImageRead& read)>& each) {
  return readImagesIn(path, ImageReadOptions{labelFromName, false}, host, each);
}

ImagesRead readImagesIn(const std::string& path, const ImageReadOptions& options, HostFiles& host,
                        const std::function<NextImage(const std::string& image, ImageRead& read)>& each) {
  const bool labelFromName = options.labelFromName;
  ImagesRead result;
  // Hands one diskette over; false when the reading stops.
  auto give = [&](const std::string& image, ImageRead read) {
    const NextImage next = each(image, read);
    if (next == NextImage::Go) return true;
    result.stopped = true;
    result.notReached = next == NextImage::StopBefore ? 1 : 0;
    return false;
  };
  fat::ImageFile file = fat::openImageFile(path, host);
  if (file.medium) {
    // The image's own digests beside the read of its files (stored_image_hash.h).
    std::optional<StoredImageHash> stored;
    if (options.hash) stored.emplace(path, *file.medium, file.decodes, host);
    DisketteRead disk =
        readDisketteMedium(*file.medium, path, "", file.readOnlyKind, stored ? &stored->pending() : nullptr);
    if (stored && disk.hashed) disk.imageHashes.stored = stored->digests();
    (void)give(path, readOf(disk, labelFromName, path, ""));
    return result;
  }
  if (!file.archive) {
    const bool packed =
        file.status.code() == Status::Code::NoLibrary || file.status.code() == Status::Code::Damaged;
    (void)give(path,
               failedRead(packed ? archiveProblem(file.status, false) : problemOf(file.status, path, true)));
    return result;
  }
  fat::PackedReader& archive = *file.archive;
  size_t members = 0;
  fat::PackedMember member;
  std::string lastDamage;  // libarchive's words for the member read last, when it was damaged
  while (archive.next(member)) {
    ++members;
    lastDamage = member.status.code() == Status::Code::Damaged ? member.status.message() : "";
    std::string image = path;
    if (!member.name.empty()) image.append(1, '\0').append(member.name);
    const std::string name = member.name;
    ImageRead read = member.status.isOk() ? readOf(readMemberImage(path, std::move(member), options.hash),
                                                   labelFromName, path, name)
                                          : failedRead(memberProblem(member.status, path));
    if (!give(image, std::move(read))) {
      result.notReached += archive.countRest();
      return result;
    }
  }
  // A damaged member that ends the archive is told once, as the member.
  if (!archive.end().isOk() &&
      !(archive.end().code() == Status::Code::Damaged && archive.end().message() == lastDamage))
    (void)give(path, failedRead(archiveProblem(archive.end(), members > 0)));
  else if (members == 0)
    (void)give(path, failedRead("no diskette images in this archive"));
  return result;
}

std::string describeRead(const std::string& image, const ImageRead& read) {
  return printableHostText(shownImage(image)) + ": " + shownLabel(read.label) + ", " +
         counted(static_cast<long>(read.diskette.fileCount()), "file", "files") + ", " +
         counted(static_cast<long>(read.byteTotal), "byte", "bytes") +
         (read.labelFromName ? " (label from the file name)" : "");
}

}  // namespace dk
