#include "cli/image_pile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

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

// Names of a folder held at once: their bytes one after another, each
// ended by a NUL, and where each starts.
class NameBatch {
 public:
  size_t bytes() const { return bytes_.size(); }
  size_t size() const { return starts_.size(); }
  std::string_view operator[](size_t i) const { return bytes_.c_str() + starts_[i]; }
  void clear() {
    bytes_.clear();
    starts_.clear();
  }
  // Room for `bytes` of names and one more name, made once (not by doubling).
  void reserve(size_t bytes) { bytes_.reserve(bytes + 256); }
  void add(std::string_view name) {
    starts_.push_back(static_cast<uint32_t>(bytes_.size()));
    bytes_.append(name).push_back('\0');
  }
  void sort() {
    std::sort(starts_.begin(), starts_.end(),
              [this](uint32_t a, uint32_t b) { return bytesAt(a) < bytesAt(b); });
  }
  // Keeps the first names (sorted) whose bytes come to at most `most`, at
  // least one; the first name dropped, or "" when none was.
  std::string keepFirst(size_t most) {
    sort();
    std::string kept;
    kept.reserve(std::min(bytes_.size(), most + 256));
    size_t n = 0;
    for (; n < starts_.size() && (n == 0 || kept.size() + bytesAt(starts_[n]).size() + 1 <= most); ++n)
      kept.append(bytesAt(starts_[n])).push_back('\0');
    std::string firstDropped = n < starts_.size() ? std::string(bytesAt(starts_[n])) : "";
    starts_.resize(n);
    for (size_t i = 0, at = 0; i < n; ++i) {
      starts_[i] = static_cast<uint32_t>(at);
      at += std::strlen(kept.c_str() + at) + 1;
    }
    bytes_.assign(kept);  // into the room made once
    return firstDropped;
  }

 private:
  std::string_view bytesAt(uint32_t start) const { return bytes_.c_str() + start; }
  std::string bytes_;
  std::vector<uint32_t> starts_;
};

// The image files of `folder` (isImageFileIn) whose names come after
// `after` (all when it is null) in byte order: the first of them, in order,
// as many as take at most twice `most` bytes (and at least one; at least
// `most` bytes of them when there are more). `more`: there were others
// after them. 0 or the errno.
int namesAfter(const std::string& folder, const std::string* after, size_t most, NameBatch& names, bool& more,
               HostFiles& host) {
  names.clear();
  names.reserve(2 * most);
  more = false;
  std::string cutoff;  // once names were dropped: the least of them, and none from it on is kept
  const int err = host.eachInFolder(folder, [&](const HostFolderEntry& e) {
    if (after != nullptr && e.name <= *after) return;
    if (!cutoff.empty() && e.name >= cutoff) {
      more = more || isDisketteImageName(e.name);
      return;
    }
    if (!isImageFileIn(folder, e, host)) return;
    names.add(e.name);
    if (names.bytes() <= 2 * most) return;
    // Room again: the greatest half goes, and the least of them bounds the rest.
    cutoff = names.keepFirst(most);
    more = true;
  });
  if (err != 0) return err;
  names.sort();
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
    size_t inFolder = 0, nameBytes = 0;
    const int err = host_.eachInFolder(path, [&](const HostFolderEntry& e) {
      if (!isImageFileIn(path, e, host_)) return;
      ++inFolder;
      nameBytes += e.name.size() + 1;
    });
    if (err != 0)
      problems.push_back(cannotBeRead(path, err));
    else if (inFolder == 0)
      problems.push_back(printableHostText(path) + ": no diskette images in this folder");
    counted_ += err == 0 ? inFolder : 0;
    given_.back().told = err != 0 || inFolder == 0;
    given_.back().nameBytes = nameBytes;
  }
}

bool ImagePile::walk(const std::function<bool(const std::string& path)>& each,
                     const std::function<void(const std::string& line)>& problem) const {
  NameBatch names;
  for (const auto& [path, told, nameBytes] : given_) {
    if (told) continue;
    if (!isFolder(path, host_)) {
      if (!each(path)) return false;
      continue;
    }
    std::string folder = path.ends_with('/') ? path : path + "/";  // and a name after it
    const size_t folderLength = folder.size();
    const size_t most = std::max(kPileNameBytesAtOnce, nameBytes / 8 + 1);
    std::string last;  // the last name handed over
    for (bool more = true; more;) {
      if (const int err = namesAfter(path, last.empty() ? nullptr : &last, most, names, more, host_);
          err != 0) {
        problem(cannotBeRead(path, err));
        break;
      }
      for (size_t i = 0; i < names.size(); ++i) {
        folder.resize(folderLength);
        if (!each(folder.append(names[i]))) return false;
      }
      if (names.size() == 0) break;
      last = names[names.size() - 1];
    }
  }
  return true;
}

}  // namespace dk
