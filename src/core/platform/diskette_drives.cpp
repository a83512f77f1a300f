#include "platform/diskette_drives.h"

#include <algorithm>
#include <filesystem>

namespace dk {

bool isDisketteImageName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == "img" || ext == "ima" || ext == "dsk" || ext == "vfd" || ext == "flp" || ext == "imd";
}

DisketteRead readDisketteImage(const std::string& path, HostFiles& host) {
  DisketteRead r;
  fat::MediumOpen open = fat::openDiskMedium(path, fat::MediumAccess::kRead, host);
  if (open.status != fat::MediumOpenStatus::kOpen) {
    r.why = open.why;
    return r;
  }
  fat::VolumeRead v = fat::readVolume(*open.medium);
  r.image = path;
  if (v.status == fat::VolumeStatus::kOk) {
    r.status = DisketteStatus::kReady;
    r.volume = std::move(v.volume);
  } else if (v.status == fat::VolumeStatus::kReadError) {
    r.status = DisketteStatus::kReadError;
    r.why = Status::fileFailure(FileError::DeviceIo, "cannot read the directory of " + path);
  } else {
    r.status = DisketteStatus::kNotReady;
    r.why = Status::fileFailure(FileError::NotAFile, path + " is not a FAT12/FAT16 diskette image");
  }
  return r;
}

DisketteDrives::DisketteDrives(DriveMap map, HostFiles& host) : map_(std::move(map)), host_(host) {}

bool DisketteDrives::hasDrive(char letter) const {
  return DriveMap::validLetter(letter) && !map_.pathFor(letter).empty();
}

std::string DisketteDrives::nextInStack(const std::string& folder, int drive) {
  StackListing& stack = stacks_[drive];
  HostFileInfo st;
  if (host_.stat(folder, st) != 0) return "";
  const int64_t changed = st.modifiedNs;
  if (stack.folder != folder || stack.changed != changed) {
    // Images added or removed since the last take are seen at once.
    stack.folder = folder;
    stack.changed = changed;
    stack.names.clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code typeEc;
      if (isDisketteImageName(name) && it->is_regular_file(typeEc)) stack.names.push_back(name);
    }
    std::sort(stack.names.begin(), stack.names.end());
  }
  const auto next = std::upper_bound(stack.names.begin(), stack.names.end(), lastTaken_[drive]);
  if (next == stack.names.end()) {
    lastTaken_[drive].clear();  // the pile is used up: empty now, from the start next time
    return "";
  }
  lastTaken_[drive] = *next;
  return folder + "/" + *next;
}

DisketteRead DisketteDrives::readImage(const std::string& path) { return readDisketteImage(path, host_); }

DisketteRead DisketteDrives::takeNext(char letter) {
  if (!hasDrive(letter)) return {};
  const int drive = letter - 'A';
  const std::string& path = map_.pathFor(letter);
  std::error_code ec;
  std::string image = path;
  if (kept_[drive] && !current_[drive].empty()) {
    image = current_[drive];  // the diskette left in the drive is read again
  } else if (std::filesystem::is_directory(path, ec)) {
    image = nextInStack(path, drive);
    if (image.empty()) {
      current_[drive].clear();
      kept_[drive] = false;
      return {};
    }
  }
  kept_[drive] = false;
  current_[drive].clear();
  DisketteRead r = readImage(image);
  r.image = image;
  if (r.status == DisketteStatus::kReady) current_[drive] = image;
  return r;
}

void DisketteDrives::keepCurrent(char letter) {
  if (hasDrive(letter)) kept_[letter - 'A'] = true;
}

DisketteRead DisketteDrives::rereadCurrent(char letter) {
  const std::string image = currentImage(letter);
  if (image.empty()) return {};
  return readImage(image);
}

std::string DisketteDrives::currentImage(char letter) const {
  return hasDrive(letter) ? current_[letter - 'A'] : std::string();
}

namespace {

DisketteWrite fromMedium(fat::MediumWrite w) {
  switch (w) {
    case fat::MediumWrite::kDone:
      return DisketteWrite::kWritten;
    case fat::MediumWrite::kReadOnly:
      return DisketteWrite::kReadOnly;
    case fat::MediumWrite::kUnstorable:
      return DisketteWrite::kUnstorable;
    case fat::MediumWrite::kFailed:
      break;
  }
  return DisketteWrite::kWriteError;
}

}  // namespace

DisketteWrite OpenDiskette::check(const std::vector<DiskPatch>& patches) const {
  if (!medium_) return DisketteWrite::kNotReady;
  for (const DiskPatch& patch : patches) {
    const DisketteWrite w = fromMedium(medium_->canWrite(patch.offset, patch.bytes.size()));
    if (w != DisketteWrite::kWritten) return w;
  }
  return DisketteWrite::kWritten;
}

DisketteWrite OpenDiskette::write(const std::vector<DiskPatch>& patches) {
  if (!medium_) return DisketteWrite::kNotReady;
  for (const DiskPatch& patch : patches) {
    const DisketteWrite w = fromMedium(medium_->write(patch.offset, patch.bytes));
    if (w != DisketteWrite::kWritten) return w;
  }
  return fromMedium(medium_->flush());
}

OpenDiskette DisketteDrives::openForWriting(char letter) { return openCurrent(letter, true); }

OpenDiskette DisketteDrives::openCurrent(char letter, bool readVolume) {
  OpenDiskette disk;
  const std::string image = currentImage(letter);
  if (image.empty()) return disk;
  // A drive with the write-protect tab opens its diskettes for reading only:
  // every write to the medium is then refused.
  const bool tab = map_.writeProtected[static_cast<size_t>(letter - 'A')];
  fat::MediumOpen open =
      fat::openDiskMedium(image, tab ? fat::MediumAccess::kRead : fat::MediumAccess::kWrite, host_);
  if (open.status == fat::MediumOpenStatus::kInUse) disk.status_ = DisketteOpen::kInUse;
  if (open.status != fat::MediumOpenStatus::kOpen) return disk;
  disk.status_ = tab || open.writeProtected ? DisketteOpen::kWriteProtected : DisketteOpen::kReady;
  if (!readVolume) {
    disk.medium_ = std::move(open.medium);
    return disk;
  }
  fat::VolumeRead v = fat::readVolume(*open.medium);
  if (v.status != fat::VolumeStatus::kOk) {
    disk.status_ =
        v.status == fat::VolumeStatus::kReadError ? DisketteOpen::kReadError : DisketteOpen::kNotReady;
    return disk;
  }
  disk.volume_ = std::move(v.volume);
  disk.medium_ = std::move(open.medium);
  return disk;
}

DisketteWrite DisketteDrives::write(char letter, const std::vector<DiskPatch>& patches) {
  OpenDiskette disk = openCurrent(letter, false);
  switch (disk.status()) {
    case DisketteOpen::kReady:
      break;
    case DisketteOpen::kWriteProtected:
      return DisketteWrite::kReadOnly;
    case DisketteOpen::kInUse:
      return DisketteWrite::kInUse;
    case DisketteOpen::kNotReady:
    case DisketteOpen::kReadError:
      return DisketteWrite::kNotReady;
  }
  const DisketteWrite can = disk.check(patches);
  if (can != DisketteWrite::kWritten) return can;
  return disk.write(patches);
}

}  // namespace dk
