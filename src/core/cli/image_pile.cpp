#include "cli/image_pile.h"

#include <algorithm>
#include <cstring>

#include "cli/cli_text.h"
#include "diskette/diskette_read.h"
#include "text/text.h"

namespace dk {

namespace {

bool isDriveLetterArgument(std::string_view arg) {
  return arg.size() == 2 && arg[1] == ':' && DriveMap::validLetter(asciiUpper(arg[0]));
}

bool isFolder(const std::string& path, HostFiles& host) {
  HostFileInfo info;
  return host.stat(path, info) == 0 && info.isDirectory();
}

std::string cannotBeRead(const std::string& path, int err) {
  return printableHostText(path) + ": cannot be read (" + std::strerror(err) + ")";
}

// The image files of `folder` (isImageFileIn) whose names come after
// `after` (all when it is null) in byte order: the `most` first of them, in
// order. `more`: there were others after them. 0 or the errno.
int namesAfter(const std::string& folder, const std::string* after, size_t most,
               std::vector<std::string>& names, bool& more, HostFiles& host) {
  names.clear();
  more = false;
  // The names kept so far as a heap, the greatest on top.
  const int err = host.eachInFolder(folder, [&](HostFolderEntry& e) {
    if (after != nullptr && e.name <= *after) return;
    if (names.size() == most && e.name >= names.front()) {
      more = more || isDisketteImageName(e.name);
      return;
    }
    if (!isImageFileIn(folder, e, host)) return;
    names.push_back(std::move(e.name));
    std::push_heap(names.begin(), names.end());
    if (names.size() > most) {
      std::pop_heap(names.begin(), names.end());
      names.pop_back();
      more = true;
    }
  });
  if (err != 0) return err;
  std::sort_heap(names.begin(), names.end());
  return 0;
}

}  // namespace

ImagePile::ImagePile(const std::vector<std::string>& given, const DriveMap& drives, HostFiles& host,
                     std::vector<std::string>& problems)
    : host_(host) {
  given_.reserve(given.size());
  for (const std::string& arg : given) {
    const std::string& path = isDriveLetterArgument(arg) ? drives.pathFor(asciiUpper(arg[0])) : arg;
    given_.push_back({path});
    if (!isFolder(path, host_)) {
      ++counted_;
      continue;
    }
    size_t inFolder = 0;
    const int err = host_.eachInFolder(path, [&](const HostFolderEntry& e) {
      if (isImageFileIn(path, e, host_)) ++inFolder;
    });
    if (err != 0)
      problems.push_back(cannotBeRead(path, err));
    else if (inFolder == 0)
      problems.push_back(printableHostText(path) + ": no diskette images in this folder");
    counted_ += err == 0 ? inFolder : 0;
    given_.back().told = err != 0 || inFolder == 0;
    given_.back().images = inFolder;
  }
}

bool ImagePile::walk(const std::function<bool(const std::string& path)>& each,
                     const std::function<void(const std::string& line)>& problem) const {
  std::vector<std::string> names;
  for (const auto& [path, told, images] : given_) {
    if (told) continue;
    if (!isFolder(path, host_)) {
      if (!each(path)) return false;
      continue;
    }
    const std::string folder = path.ends_with('/') ? path : path + "/";
    const size_t most = std::max(kPileNamesAtOnce, images / 8 + 1);
    std::string last;  // the last name handed over
    for (bool more = true; more;) {
      if (const int err = namesAfter(path, last.empty() ? nullptr : &last, most, names, more, host_);
          err != 0) {
        problem(cannotBeRead(path, err));
        break;
      }
      for (const std::string& name : names)
        if (!each(folder + name)) return false;
      if (names.empty()) break;
      last = names.back();
    }
  }
  return true;
}

}  // namespace dk
