/*
 * Turns an image file, an archive's member or an open medium into a DisketteRead, and picks the
 * image files out of a folder. readDisketteImage and readMemberImage differ in how they open the
 * image and word a failure; both then hand the medium to readDisketteMedium, which reads the
 * volume, walks the tree and, given a StoredImage, adds the hashes. Failures come back in the
 * result's status.
 */
#include "diskette/diskette_read.h"

#include <algorithm>

#include "diskette/image_disk.h"
#include "diskette/read_only_image.h"

namespace dk {

bool isDisketteImageName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  return fat::hasImageExtension(name) || fat::hasPackedExtension(name);
}

bool isImageFileIn(const std::string& folder, const HostFolderEntry& e, HostFiles& host) {
  if (!isDisketteImageName(e.name)) return false;
  // A type the listing gives is final, so stat is called just for links and untyped entries whose
  // name already qualifies.
  if (e.type != HostFolderEntry::Type::Link && e.type != HostFolderEntry::Type::Unknown)
    return e.type == HostFolderEntry::Type::Regular;
  // What a link points at, or what a file system that keeps no types holds.
  HostFileInfo info;
  return host.stat(folder + "/" + e.name, info) == 0 && info.isRegular();
}

int imageNamesIn(const std::string& folder, std::vector<std::string>& names, HostFiles& host) {
  // Cleared before the listing, so an error return leaves the caller no names from an earlier
  // call.
  names.clear();
  std::vector<HostFolderEntry> entries;
  if (const int err = host.listFolder(folder, entries); err != 0) return err;
  for (HostFolderEntry& e : entries)
    if (isImageFileIn(folder, e, host)) names.push_back(std::move(e.name));
  std::sort(names.begin(), names.end());
  return 0;
}

std::string disketteName(const std::string& image, const std::string& member) {
  // A path without a slash is its own name; "/dev/fd0" gives "fd0".
  const size_t slash = image.rfind('/');
  std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
  return member.empty() ? name : name + ":" + member;
}

Status notReadyUnlessRefused(const Status& s) {
  // Codes such as NotFat pass through untouched; FileFailure and InUse are rebuilt as NotReady.
  if (s.code() != Status::Code::FileFailure && s.code() != Status::Code::InUse) return s;
  return Status::fileFailure(FileError::NotReady, s.message(), s.errnoValue());
}

DisketteRead readDisketteMedium(fat::Medium& medium, const std::string& path, const std::string& member,
                                bool readOnlyKind, const StoredImage* hash) {
  DisketteRead r;
  r.image = path;
  r.member = member;
  r.readOnlyKind = readOnlyKind;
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
      // For an image that does not decode, the stored bytes are the sectors, so another pass would
      // just repeat the stored digests.
      if (hash->decodes) {
        const fat::MediumHash sectors = fat::hashMedium(medium);
        r.imageHashes.sectors = sectors.digests;
        if (!sectors.digests) r.imageHashes.sectorsUnreadableAt = sectors.unreadableAt;
      }
    }
  } else {
    const std::string named = member.empty() ? path : path + ":" + member;
    // NotFat keeps its code and gets a message naming the image; another failure at this point
    // came from reading the medium, so it becomes DeviceIo.
    r.status = v.code() == Status::Code::NotFat
                   ? v.withMessage(named + " is not a FAT12/FAT16 diskette image")
                   : Status::fileFailure(FileError::DeviceIo, "cannot read the directory of " + named,
                                         v.errnoValue());
  }
  return r;
}

StoredImage storedImageOf(const std::string& path, fat::Medium& medium, bool decodes, HostFiles& host) {
  StoredImage s;
  s.decodes = decodes;
  // A raw image can be hashed through the open medium. A decoding one yields sectors there, so its
  // file is hashed by path instead; if that fails, digests stays empty.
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
  // Held in this frame because readDisketteMedium gets a pointer to it; a null pointer there means
  // no hashing.
  std::optional<StoredImage> stored;
  if (hash) stored = storedImageOf(path, *open.medium, open.decodes, host);
  return readDisketteMedium(*open.medium, path, member, open.writeProtected, stored ? &*stored : nullptr);
}

DisketteRead readMemberImage(const std::string& archive, fat::PackedMember member, bool hash) {
  const std::string named = member.name.empty() ? archive : archive + ":" + member.name;
  if (member.status.isOk()) {
    StoredImage stored;
    // The digests and the kind are taken from member.bytes now because openMemberBytes below is
    // given the bytes by move.
    if (hash) {
      stored.digests = hashing::hashBytes(member.bytes);
      stored.decodes = fat::looksLikeImageDisk(member.bytes) || fat::isReadOnlyKind(member.bytes);
    }
    fat::ReadOnlyImage image = fat::openMemberBytes(std::move(member.bytes));
    if (image.status.isOk())
      return readDisketteMedium(*image.medium, archive, member.name, true, hash ? &stored : nullptr);
    // A member that fails to open joins one that arrived with a failed status, so both leave
    // through the error result below.
    member.status = std::move(image.status);
  }
  DisketteRead r;
  r.image = archive;
  r.member = std::move(member.name);
  r.status = member.status.withMessage(named + ": " + member.status.message());
  return r;
}

}  // namespace dk
