#include "diskette/diskette_drives.h"

#include <algorithm>

#include "diskette/read_only_image.h"

namespace dk {

DisketteDrives::DisketteDrives(DriveMap map, HostFiles& host) : map_(std::move(map)), host_(host) {}

bool DisketteDrives::hasDrive(char letter) const {
  return DriveMap::validLetter(letter) && !map_.pathFor(letter).empty();
}

// Opens the archive `path` for the drive and takes its first diskette into
// `read`. False when it holds no image (or is no archive at all: `read` is
// then the file read as an image).
bool DisketteDrives::startArchive(const std::string& path, int drive, DisketteRead& read) {
  ArchiveTake& t = archives_[drive];
  t = ArchiveTake{};
  fat::ImageFile file = fat::openImageFile(path, host_);
  if (!file.status.isOk() || file.medium) {
    std::optional<StoredImage> stored;
    if (file.medium && map_.hashContents) stored = storedImageOf(path, *file.medium, file.decodes, host_);
    read = file.medium
               ? readDisketteMedium(*file.medium, path, "", file.readOnlyKind, stored ? &*stored : nullptr)
               : DisketteRead{};
    if (!file.medium) {
      read.image = path;
      const Status& s = file.status;
      read.status = s.code() == Status::Code::NoLibrary
                        ? s.withMessage(path + " is packed, and " + s.message())
                    : s.code() == Status::Code::Damaged ? s.withMessage(path + ": " + s.message())
                                                        : notReadyUnlessRefused(s);
    }
    return true;
  }
  t.path = path;
  if (host_.stat(path, t.opened) != 0) t.opened = HostFileInfo{};
  t.reader = std::move(file.archive);
  return nextMember(drive, read);
}

// The next diskette of the archive the drive takes from; false when it has
// none left (the archive is then closed). An archive changed since it was
// opened is opened again and read on from where the drive had got to.
bool DisketteDrives::nextMember(int drive, DisketteRead& read) {
  ArchiveTake& t = archives_[drive];
  if (!t.reader) return false;
  HostFileInfo now;
  if (host_.stat(t.path, now) != 0 || !now.unchangedSince(t.opened)) {
    const size_t taken = t.taken;
    const std::string path = t.path;
    fat::ImageFile file = fat::openImageFile(path, host_);
    t = ArchiveTake{};
    if (!file.archive) return false;
    t.path = path;
    t.opened = now;
    t.reader = std::move(file.archive);
    fat::PackedMember skipped;
    while (t.taken < taken && t.reader->next(skipped)) ++t.taken;
  }
  fat::PackedMember member;
  if (t.reader->next(member)) {
    ++t.taken;
    read = readMemberImage(t.path, std::move(member), map_.hashContents);
    return true;
  }
  const Status end = t.reader->end();
  const std::string path = t.path;
  t = ArchiveTake{};
  if (end.isOk()) return false;
  // Damaged part-way: told once, then the pile goes on after the archive.
  read = DisketteRead{};
  read.image = path;
  read.status = end.withMessage(path + ": " + end.message() + " - the rest not read");
  return true;
}

DisketteRead DisketteDrives::nextInStack(const std::string& folder, int drive) {
  StackListing& stack = stacks_[drive];
  auto unreadable = [&](int err) {
    stack.folder.clear();  // listed again next time
    DisketteRead none;
    none.status = Status::fileFailure(FileError::NotReady, "cannot read the folder " + folder, err);
    return none;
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
  DisketteRead read;
  // The next image of the archive taken from last, if any.
  if (archives_[drive].reader && archives_[drive].path == folder + "/" + lastTaken_[drive] &&
      nextMember(drive, read))
    return read;
  archives_[drive] = ArchiveTake{};
  for (auto next = std::upper_bound(stack.names.begin(), stack.names.end(), lastTaken_[drive]);
       next != stack.names.end(); ++next) {
    lastTaken_[drive] = *next;
    const std::string path = folder + "/" + *next;
    if (!fat::hasPackedExtension(*next)) return readDisketteImage(path, host_, "", map_.hashContents);
    if (startArchive(path, drive, read)) return read;
    // An archive without images is passed over, as any other file.
  }
  lastTaken_[drive].clear();  // the pile is used up: empty now, from the start next time
  return {};
}

DisketteRead DisketteDrives::takeNext(char letter) {
  if (!hasDrive(letter)) return {};
  const int drive = letter - 'A';
  const std::string& path = map_.pathFor(letter);
  DisketteRead r;
  HostFileInfo named;
  if (kept_[drive] && !current_[drive].empty()) {
    // The diskette left in the drive is read again.
    r = readDisketteImage(current_[drive], host_, currentMember_[drive], map_.hashContents);
  } else if (host_.stat(path, named) == 0 && named.isDirectory()) {
    r = nextInStack(path, drive);
  } else if (fat::hasPackedExtension(path)) {
    // An archive of images is a pile of its own: after its last image the
    // drive reads as empty once.
    const bool taking = archives_[drive].reader != nullptr;
    if (taking ? !nextMember(drive, r) : !startArchive(path, drive, r)) r = DisketteRead{};
    // A file packed alone is read again every time, as an image file is.
    if (archives_[drive].reader && archives_[drive].reader->single()) archives_[drive] = ArchiveTake{};
  } else {
    r = readDisketteImage(path, host_, "", map_.hashContents);
  }
  kept_[drive] = false;
  current_[drive].clear();
  currentMember_[drive].clear();
  if (r.status.isOk()) {
    current_[drive] = r.image;
    currentMember_[drive] = r.member;
  }
  return r;
}

void DisketteDrives::keepCurrent(char letter) {
  if (hasDrive(letter)) kept_[letter - 'A'] = true;
}

DisketteRead DisketteDrives::rereadCurrent(char letter) {
  const std::string image = currentImage(letter);
  if (image.empty()) return {};
  return readDisketteImage(image, host_, currentMember(letter));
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
  DisketteRead v = readDisketteMedium(*open.medium, image, currentMember(letter), open.writeProtected);
  if (!v.status.isOk()) {
    disk.status_ = v.status.withMessage(v.status.code() == Status::Code::NotFat
                                            ? disk.name_ + " is not a FAT12/FAT16 diskette image"
                                            : "cannot read the directory of " + disk.name_);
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
