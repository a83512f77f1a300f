#include "platform/diskette_drives.h"

#include <algorithm>

namespace dk {

bool isDisketteImageName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  return fat::hasImageExtension(name) || fat::hasPackedExtension(name);
}

int imageNamesIn(const std::string& folder, std::vector<std::string>& names, HostFiles& host) {
  names.clear();
  std::vector<HostFolderEntry> entries;
  if (const int err = host.listFolder(folder, entries); err != 0) return err;
  for (HostFolderEntry& e : entries) {
    if (!isDisketteImageName(e.name)) continue;
    bool regular = e.type == HostFolderEntry::Type::Regular;
    if (e.type == HostFolderEntry::Type::Link || e.type == HostFolderEntry::Type::Unknown) {
      // What a link points at, or what a file system that keeps no types holds.
      HostFileInfo info;
      regular = host.stat(folder + "/" + e.name, info) == 0 && info.isRegular();
    }
    if (regular) names.push_back(std::move(e.name));
  }
  std::sort(names.begin(), names.end());
  return 0;
}

std::string disketteName(const std::string& image, const std::string& member) {
  const size_t slash = image.rfind('/');
  std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
  return member.empty() ? name : name + ":" + member;
}

DisketteRead readDisketteImage(const std::string& path, HostFiles& host, const std::string& member) {
  DisketteRead r;
  r.image = path;
  r.member = member;
  fat::MediumOpen open = fat::openDiskMedium(path, fat::MediumAccess::Read, host, member);
  r.tooLarge = open.tooLarge;
  r.missingLibrary = open.missingLibrary;
  if (!open.status.isOk()) {
    r.status = Status::fileFailure(FileError::NotReady, open.status.message(), open.status.errnoValue());
    return r;
  }
  r.readOnlyKind = open.writeProtected;
  const std::string named = member.empty() ? path : path + ":" + member;
  fat::VolumeRead v = fat::readVolume(*open.medium);
  if (v.status == fat::VolumeStatus::Ok) {
    r.status = Status::ok();
    r.volume = std::move(v.volume);
  } else if (v.status == fat::VolumeStatus::ReadError) {
    r.status = Status::fileFailure(FileError::DeviceIo, "cannot read the directory of " + named);
  } else {
    r.status = Status::fileFailure(FileError::NotReady, named + " is not a FAT12/FAT16 diskette image");
  }
  return r;
}

DisketteDrives::DisketteDrives(DriveMap map, HostFiles& host) : map_(std::move(map)), host_(host) {}

bool DisketteDrives::hasDrive(char letter) const {
  return DriveMap::validLetter(letter) && !map_.pathFor(letter).empty();
}

std::vector<std::pair<std::string, std::string>> diskettesIn(const std::string& path, bool& isArchive,
                                                             HostFiles& host) {
  const fat::PackedListing listing = fat::listPackedFile(path, host);
  isArchive = listing.status == fat::PackedStatus::Ok && !listing.single;
  if (!isArchive) return {{path, ""}};
  std::vector<std::pair<std::string, std::string>> diskettes;
  for (const std::string& member : listing.images) diskettes.emplace_back(path, member);
  return diskettes;
}

const fat::PackedListing& DisketteDrives::membersOf(const std::string& archive, int drive) {
  MemberListing& m = members_[drive];
  HostFileInfo now;
  if (host_.stat(archive, now) != 0) now = HostFileInfo{};
  if (m.archive != archive || !now.unchangedSince(m.listed)) {
    m.archive = archive;
    m.listed = now;
    m.listing = fat::listPackedFile(archive, host_);
  }
  return m.listing;
}

// The member after lastMember_ of the archive; false when there is none
// (also when it is no archive of images).
bool DisketteDrives::nextMember(const std::string& archive, int drive, std::string& member) {
  const fat::PackedListing& listing = membersOf(archive, drive);
  if (listing.status != fat::PackedStatus::Ok || listing.single) return false;
  const auto next = std::upper_bound(listing.images.begin(), listing.images.end(), lastMember_[drive]);
  if (next == listing.images.end()) return false;
  member = *next;
  lastMember_[drive] = member;
  return true;
}

std::string DisketteDrives::nextInStack(const std::string& folder, int drive, std::string& member,
                                        Status& problem) {
  member.clear();
  StackListing& stack = stacks_[drive];
  auto unreadable = [&](int err) {
    stack.folder.clear();  // listed again next time
    problem = Status::fileFailure(FileError::NotReady, "cannot read the folder " + folder, err);
    return std::string();
  };
  HostFileInfo st;
  if (const int err = host_.stat(folder, st); err != 0) return unreadable(err);
  const int64_t changed = st.modifiedNs;
  if (stack.folder != folder || stack.changed != changed) {
    // Images added or removed since the last take are seen at once.
    if (const int err = imageNamesIn(folder, stack.names, host_); err != 0) return unreadable(err);
    stack.folder = folder;
    stack.changed = changed;
  }
  // The next image of the archive taken from last, if any.
  if (!lastMember_[drive].empty() && nextMember(folder + "/" + lastTaken_[drive], drive, member))
    return folder + "/" + lastTaken_[drive];
  lastMember_[drive].clear();
  for (auto next = std::upper_bound(stack.names.begin(), stack.names.end(), lastTaken_[drive]);
       next != stack.names.end(); ++next) {
    lastTaken_[drive] = *next;
    std::string path = folder + "/" + *next;
    if (!fat::hasPackedExtension(*next)) return path;
    const fat::PackedListing& listing = membersOf(path, drive);
    if (listing.status == fat::PackedStatus::Ok && !listing.single && listing.images.empty())
      continue;  // an archive without images is passed over, as any other file
    if (!nextMember(path, drive, member)) lastMember_[drive].clear();
    return path;  // an image packed alone, or an archive that cannot be read (not ready)
  }
  lastTaken_[drive].clear();  // the pile is used up: empty now, from the start next time
  return "";
}

DisketteRead DisketteDrives::readImage(const std::string& path, const std::string& member) {
  return readDisketteImage(path, host_, member);
}

DisketteRead DisketteDrives::takeNext(char letter) {
  if (!hasDrive(letter)) return {};
  const int drive = letter - 'A';
  const std::string& path = map_.pathFor(letter);
  std::string image = path;
  std::string member;
  DisketteRead none;
  HostFileInfo named;
  if (kept_[drive] && !current_[drive].empty()) {
    image = current_[drive];  // the diskette left in the drive is read again
    member = currentMember_[drive];
  } else if (host_.stat(path, named) == 0 && named.isDirectory()) {
    image = nextInStack(path, drive, member, none.status);
  } else if (fat::hasPackedExtension(path) && membersOf(path, drive).status == fat::PackedStatus::Ok &&
             !membersOf(path, drive).single) {
    // An archive of images is a pile of its own.
    if (!nextMember(path, drive, member)) {
      lastMember_[drive].clear();
      image.clear();
    }
  }
  kept_[drive] = false;
  current_[drive].clear();
  currentMember_[drive].clear();
  if (image.empty()) return none;
  DisketteRead r = readImage(image, member);
  if (r.status.isOk()) {
    current_[drive] = image;
    currentMember_[drive] = member;
  }
  return r;
}

void DisketteDrives::keepCurrent(char letter) {
  if (hasDrive(letter)) kept_[letter - 'A'] = true;
}

DisketteRead DisketteDrives::rereadCurrent(char letter) {
  const std::string image = currentImage(letter);
  if (image.empty()) return {};
  return readImage(image, currentMember(letter));
}

std::string DisketteDrives::currentImage(char letter) const {
  return hasDrive(letter) ? current_[letter - 'A'] : std::string();
}

std::string DisketteDrives::currentMember(char letter) const {
  return hasDrive(letter) ? currentMember_[letter - 'A'] : std::string();
}

Status OpenDiskette::named(const Status& s) const {
  if (s.isOk() || name_.empty()) return s;
  return s.withMessage(name_ + ": " + s.message());
}

Status OpenDiskette::check(const std::vector<DiskPatch>& patches) const {
  // Without a medium status_ is a failure: the diskette is not there to write.
  if (!medium_) return Status::fileFailure(FileError::NotReady, status_.message(), status_.errnoValue());
  for (const DiskPatch& patch : patches) {
    if (Status w = medium_->canWrite(patch.offset, patch.bytes.size()); !w.isOk()) return named(w);
  }
  return Status::ok();
}

Status OpenDiskette::write(const std::vector<DiskPatch>& patches) {
  if (!medium_) return check(patches);  // not ready
  for (const DiskPatch& patch : patches) {
    if (Status w = medium_->write(patch.offset, patch.bytes); !w.isOk()) return named(w);
  }
  return named(medium_->flush());
}

OpenDiskette DisketteDrives::openForWriting(char letter) { return openCurrent(letter, true); }

OpenDiskette DisketteDrives::openCurrent(char letter, bool readVolume) {
  OpenDiskette disk;
  const std::string image = currentImage(letter);
  if (image.empty()) return disk;
  disk.name_ = disketteName(image, currentMember(letter));
  // A drive with the write-protect tab opens its diskettes for reading only:
  // every write to the medium is then refused.
  const bool tab = map_.writeProtected[static_cast<size_t>(letter - 'A')];
  fat::MediumOpen open = fat::openDiskMedium(image, tab ? fat::MediumAccess::Read : fat::MediumAccess::Write,
                                             host_, currentMember(letter));
  if (!open.status.isOk()) {
    // In use keeps the lock's failure; anything else is a diskette not ready,
    // with the errno of the call behind it.
    const std::string why =
        open.status.message().empty() ? disk.name_ + " is not ready" : open.status.message();
    disk.status_ = open.status.code() == Status::Code::InUse
                       ? open.status
                       : Status::fileFailure(FileError::NotReady, why, open.status.errnoValue());
    return disk;
  }
  disk.status_ = tab || open.writeProtected
                     ? Status::fileFailure(FileError::WriteProtected, disk.name_ + " is write-protected")
                     : Status::ok();
  if (!readVolume) {
    disk.medium_ = std::move(open.medium);
    return disk;
  }
  fat::VolumeRead v = fat::readVolume(*open.medium);
  if (v.status != fat::VolumeStatus::Ok) {
    disk.status_ =
        v.status == fat::VolumeStatus::ReadError
            ? Status::fileFailure(FileError::DeviceIo, "cannot read the directory of " + disk.name_)
            : Status::fileFailure(FileError::NotReady, disk.name_ + " is not a FAT12/FAT16 diskette image");
    return disk;
  }
  disk.volume_ = std::move(v.volume);
  disk.medium_ = std::move(open.medium);
  return disk;
}

Status DisketteDrives::write(char letter, const std::vector<DiskPatch>& patches) {
  OpenDiskette disk = openCurrent(letter, false);
  const Status& opened = disk.status();
  if (!opened.isOk()) {
    if (opened.code() == Status::Code::InUse || opened.fileError() == FileError::WriteProtected)
      return opened;
    return Status::fileFailure(FileError::NotReady, opened.message(), opened.errnoValue());
  }
  if (Status can = disk.check(patches); !can.isOk()) return can;
  return disk.write(patches);
}

}  // namespace dk
