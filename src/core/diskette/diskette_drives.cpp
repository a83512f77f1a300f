#include "diskette/diskette_drives.h"

#include <algorithm>

#include "diskette/image_disk.h"
#include "diskette/read_only_image.h"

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

namespace {

// A failure to open an image, as a drive tells it: a refusal keeps its code,
// anything else is a diskette not ready, with the errno of the call behind it.
Status notReadyUnlessRefused(const Status& s) {
  if (s.code() != Status::Code::FileFailure && s.code() != Status::Code::InUse) return s;
  return Status::fileFailure(FileError::NotReady, s.message(), s.errnoValue());
}

}  // namespace

DisketteRead readDisketteMedium(fat::Medium& medium, const std::string& path, const std::string& member,
                                bool readOnlyKind, const StoredImage* hash) {
  DisketteRead r;
  r.image = path;
  r.member = member;
  r.readOnlyKind = readOnlyKind;
  const std::string named = member.empty() ? path : path + ":" + member;
  const Status v = fat::readVolume(medium, r.volume);
  if (v.isOk()) {
    r.status = v;
    fat::TreeLimits limits;
    limits.freeSpace = true;
    r.tree = fat::readDirectoryTree(
        r.volume, [&](uint64_t offset, std::span<uint8_t> out) { return medium.read(offset, out).isOk(); },
        limits);
    if (hash) {
      r.hashed = true;
      r.contents = fat::hashTreeFiles(medium, r.volume, r.tree);
      r.imageHashes.stored = hash->digests;
      if (hash->decodes) {
        const fat::MediumHash sectors = fat::hashMedium(medium);
        r.imageHashes.sectors = sectors.digests;
        if (!sectors.digests) r.imageHashes.sectorsUnreadableAt = sectors.unreadableAt;
      }
    }
  } else if (v.code() == Status::Code::NotFat) {
    r.status = v.withMessage(named + " is not a FAT12/FAT16 diskette image");
  } else {
    r.status =
        Status::fileFailure(FileError::DeviceIo, "cannot read the directory of " + named, v.errnoValue());
  }
  return r;
}

StoredImage storedImageOf(const std::string& path, fat::Medium& medium, bool decodes, HostFiles& host) {
  StoredImage s;
  s.decodes = decodes;
  if (!decodes) {
    s.digests = fat::hashMedium(medium).digests;
  } else if (fat::HostFileHash h = fat::hashHostFile(path, host); h.status.isOk()) {
    s.digests = h.digests;
  }
  return s;
}

DisketteRead readDisketteImage(const std::string& path, HostFiles& host, const std::string& member,
                               bool hash) {
  fat::MediumOpen open = fat::openDiskMedium(path, fat::MediumAccess::Read, host, member);
  if (!open.status.isOk()) {
    DisketteRead r;
    r.image = path;
    r.member = member;
    r.status = notReadyUnlessRefused(open.status);
    return r;
  }
  std::optional<StoredImage> stored;
  if (hash) stored = storedImageOf(path, *open.medium, open.decodes, host);
  return readDisketteMedium(*open.medium, path, member, open.writeProtected, stored ? &*stored : nullptr);
}

DisketteRead readMemberImage(const std::string& archive, fat::PackedMember member, bool hash) {
  const std::string named = member.name.empty() ? archive : archive + ":" + member.name;
  if (member.status.isOk()) {
    StoredImage stored;
    if (hash) {
      stored.digests = hashing::hashBytes(member.bytes);
      stored.decodes = fat::looksLikeImageDisk(member.bytes) || fat::isReadOnlyKind(member.bytes);
    }
    fat::ReadOnlyImage image = fat::openMemberBytes(std::move(member.bytes));
    if (image.status.isOk())
      return readDisketteMedium(*image.medium, archive, member.name, true, hash ? &stored : nullptr);
    member.status = std::move(image.status);
  }
  DisketteRead r;
  r.image = archive;
  r.member = std::move(member.name);
  r.status = member.status.withMessage(named + ": " + member.status.message());
  return r;
}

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
