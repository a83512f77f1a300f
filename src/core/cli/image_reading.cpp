#include "cli/image_reading.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>

#include "cli/cli_text.h"
#include "input/diskette_listing.h"
#include "platform/diskette_drives.h"
#include "platform/fat/packed_image.h"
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

// The diskettes of a file: itself, or each image of an archive in member
// name order. An archive without images goes to `empty`.
void addFile(const std::string& path, std::vector<std::string>& images, std::vector<std::string>& empty) {
  bool isArchive = false;
  const auto diskettes = diskettesIn(path, isArchive);
  if (isArchive && diskettes.empty()) empty.push_back(path);
  for (const auto& [file, member] : diskettes) {
    std::string image = file;
    if (!member.empty()) image.append(1, '\0').append(member);
    images.push_back(std::move(image));
  }
}

bool isDriveLetterArgument(std::string_view arg) {
  return arg.size() == 2 && arg[1] == ':' && DriveMap::validLetter(asciiUpper(arg[0]));
}

}  // namespace

std::string shownImage(const std::string& image) {
  const auto [path, member] = splitImage(image);
  return member.empty() ? path : path + ":" + member;
}

std::vector<std::string> expandImages(const std::vector<std::string>& given, const DriveMap& drives,
                                      std::vector<std::string>& problems, HostFiles& host) {
  std::vector<std::string> images;
  std::vector<std::string> empty;  // archives without images, in the order found
  auto flush = [&] {
    for (const std::string& archive : empty)
      problems.push_back(printableHostText(archive) + ": no diskette images in this archive");
    empty.clear();
  };
  for (const std::string& arg : given) {
    flush();
    const std::string& path = isDriveLetterArgument(arg) ? drives.pathFor(asciiUpper(arg[0])) : arg;
    if (HostFileInfo info; host.stat(path, info) != 0 || !info.isDirectory()) {
      addFile(path, images, empty);
      continue;
    }
    std::vector<std::string> names;
    if (const int err = imageNamesIn(path, names, host); err != 0)
      problems.push_back(printableHostText(path) + ": cannot be read (" + std::strerror(err) + ")");
    else if (names.empty())
      problems.push_back(printableHostText(path) + ": no diskette images in this folder");
    // What a file holds decides how it is read, but opening every image
    // of a pile twice would cost a scan a third of its time: a file named
    // like an archive is looked into now, one named like an image when it
    // is read (readImageForCatalog finds an archive there).
    const std::string folder = path.ends_with('/') ? path : path + "/";
    for (const std::string& name : names) {
      if (fat::hasPackedExtension(name))
        addFile(folder + name, images, empty);
      else
        images.push_back(folder + name);
    }
  }
  flush();
  return images;
}

ImageRead readImageForCatalog(const std::string& image, bool labelFromName, HostFiles& host) {
  ImageRead read;
  const auto [path, member] = splitImage(image);
  const DisketteRead disk = readDisketteImage(path, host, member);
  if (!disk.status.isOk() && member.empty()) {
    // A file of a folder named like an image may still hold an archive.
    std::vector<std::string> inside, none;
    addFile(path, inside, none);
    if (!none.empty()) {
      read.problem = "no diskette images in this archive";
      return read;
    }
    if (inside.size() != 1 || inside.front() != path) {
      read.outcome = ImageRead::Outcome::Archive;
      read.members = std::move(inside);
      return read;
    }
  }
  if (!disk.status.isOk()) {
    std::error_code ec;
    // The system's words where a call on the image failed (permission, an I/O error).
    const int err = disk.status.errnoValue();
    const std::string said = err != 0 && err != ENOENT ? std::string(" (") + std::strerror(err) + ")" : "";
    read.problem = !fs::exists(path, ec)                            ? "no such file"
                   : disk.status.fileError() == FileError::DeviceIo ? "read error" + said
                   : !said.empty()                                  ? "cannot be read" + said
                   : disk.tooLarge                                  ? "unpacks to more than 16 MB - not read"
                   : !disk.missingLibrary.empty() ? "a packed image, and " + disk.missingLibrary
                                                  : "not a FAT12/FAT16 diskette image";
    return read;
  }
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
  read.diskette.records = disketteEntries(listing.entries, read.label);
  for (const ListedEntry& e : listing.entries) read.byteTotal += e.size;
  return read;
}

std::string describeRead(const std::string& image, const ImageRead& read) {
  return printableHostText(shownImage(image)) + ": " + shownLabel(read.label) + ", " +
         counted(static_cast<long>(read.diskette.fileCount()), "file", "files") + ", " +
         counted(static_cast<long>(read.byteTotal), "byte", "bytes") +
         (read.labelFromName ? " (label from the file name)" : "");
}

}  // namespace dk
