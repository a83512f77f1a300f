#include "cli/image_reading.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "cli/cli_text.h"
#include "input/diskette_listing.h"
#include "platform/diskette_drives.h"
#include "text/text.h"

namespace dk {

namespace {

namespace fs = std::filesystem;

// The image's file name without its extension, as a label typed for it would be kept.
std::string labelFromImageName(const std::string& image) {
  std::string name = fs::path(image).filename().string();
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return fitLeft(filterTypedLabel(name), 11);
}

bool isDriveLetterArgument(std::string_view arg) {
  return arg.size() == 2 && arg[1] == ':' && DriveMap::validLetter(asciiUpper(arg[0]));
}

}  // namespace

std::string counted(long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::vector<std::string> expandImages(const std::vector<std::string>& given, const DriveMap& drives,
                                      std::vector<std::string>& empty) {
  std::vector<std::string> images;
  for (const std::string& arg : given) {
    const std::string& path = isDriveLetterArgument(arg) ? drives.pathFor(asciiUpper(arg[0])) : arg;
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      images.push_back(path);
      continue;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code typeEc;
      if (isDisketteImageName(name) && it->is_regular_file(typeEc)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) empty.push_back(path);
    const std::string folder = path.ends_with('/') ? path : path + "/";
    for (const std::string& name : names) images.push_back(folder + name);
  }
  return images;
}

ImageRead readImageForCatalog(const std::string& image, bool labelFromName, HostFiles& host) {
  ImageRead read;
  const DisketteRead disk = readDisketteImage(image, host);
  if (disk.status != DisketteStatus::kReady) {
    std::error_code ec;
    // The system's words where a call on the image failed (permission, an I/O error).
    const int err = disk.why.errnoValue();
    const std::string said = err != 0 && err != ENOENT ? std::string(" (") + std::strerror(err) + ")" : "";
    read.problem = !fs::exists(image, ec)                      ? "no such file"
                   : disk.status == DisketteStatus::kReadError ? "read error" + said
                   : !said.empty()                             ? "cannot be read" + said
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
  read.label = fitLeft(read.labelFromName ? labelFromImageName(image) : own, 11);
  read.diskette.records = disketteEntries(listing.entries, read.label);
  for (const ListedEntry& e : listing.entries) read.byteTotal += e.size;
  return read;
}

std::string describeRead(const std::string& image, const ImageRead& read) {
  return printableHostText(image) + ": " + shownLabel(read.label) + ", " +
         counted(static_cast<long>(read.diskette.fileCount()), "file", "files") + ", " +
         std::to_string(read.byteTotal) + " bytes" +
         (read.labelFromName ? " (label from the file name)" : "");
}

}  // namespace dk
