/*
 * Turns the bytes of a diskette file into a read-only Medium, picking the decoder by the content's
 * signature and never by the file's name. openReadOnlyFile looks at the first 512 bytes: a packed
 * file goes through unpackImage and openMemberBytes, another is read whole and goes to
 * openImageBytes. Both ways end in opened(), which wraps the medium so that writes are refused, or
 * in failed(), which leaves the medium null.
 */
#include "diskette/read_only_image.h"

#include <algorithm>

#include "diskette/copyqm.h"
#include "diskette/image_disk.h"
#include "diskette/packed_image.h"
#include "diskette/sector_image.h"
#include "diskette/teledisk.h"

namespace dk::fat {

namespace {

// Another medium, with every write refused.
class ReadOnlyMedium : public Medium {
 public:
  explicit ReadOnlyMedium(std::unique_ptr<Medium> inner) : inner_(std::move(inner)) {}
  uint64_t size() const override { return inner_->size(); }
  // Failures of the inner medium pass through unchanged, so a bad sector is still reported as one.
  Status read(uint64_t offset, std::span<uint8_t> out) override { return inner_->read(offset, out); }

 private:
  std::unique_ptr<Medium> inner_;
};

ReadOnlyImage opened(std::unique_ptr<Medium> medium) {
  ReadOnlyImage r;
  r.status = Status::ok();
  r.medium = std::make_unique<ReadOnlyMedium>(std::move(medium));
  return r;
}

ReadOnlyImage failed(Status status) {
  ReadOnlyImage r;
  r.status = std::move(status);
  return r;
}

ReadOnlyImage malformed() {
  return failed(Status::refused(Status::Code::NotFat, "no diskette image that adds up"));
}

ReadOnlyImage tooLarge() {
  return failed(Status::refused(Status::Code::ImageTooLarge, "unpacks to more than 16 MB - not read"));
}

}  // namespace

// ImageDisk is not among these, though openImageBytes can open it.
bool isReadOnlyKind(std::span<const uint8_t> start) {
  return looksLikeTeleDisk(start) || looksLikeCopyQm(start) || looksPacked(start);
}

ReadOnlyImage openImageBytes(std::vector<uint8_t> bytes) {
  if (looksLikeImageDisk(bytes)) {
    std::unique_ptr<ImageDiskMedium> image = ImageDiskMedium::open(std::move(bytes));
    return image ? opened(std::move(image)) : malformed();
  }
  if (looksLikeTeleDisk(bytes)) {
    TeleDiskRead td = parseTeleDisk(std::move(bytes));
    if (td.status == TeleDiskStatus::TooLarge) return tooLarge();
    if (td.status != TeleDiskStatus::Ok) return malformed();
    return opened(std::move(td.medium));
  }
  if (looksLikeCopyQm(bytes)) {
    CopyQmRead cq = parseCopyQm(bytes);
    if (cq.status == CopyQmStatus::TooLarge) return tooLarge();
    if (cq.status != CopyQmStatus::Ok) return malformed();
    return opened(std::make_unique<SectorImageMedium>(std::move(cq.image)));
  }
  // A raw image: every byte readable.
  SectorImage raw;
  // Rounded up so that a partial last sector has a flag too: 1000 bytes give (1000 + 511) / 512 =
  // 2. This must come before the move below, which empties bytes.
  raw.readable.assign((bytes.size() + raw.sectorBytes - 1) / raw.sectorBytes, 1);
  raw.bytes = std::move(bytes);
  return opened(std::make_unique<SectorImageMedium>(std::move(raw)));
}

ReadOnlyImage openMemberBytes(std::vector<uint8_t> bytes) {
  // Checked first, because openImageBytes takes whatever it doesn't recognise for a raw image.
  if (looksPacked(bytes))
    return failed(Status::refused(Status::Code::NotFat, "an archive inside the archive - not read"));
  return openImageBytes(std::move(bytes));
}

ReadOnlyImage openReadOnlyFile(Medium& file, const std::string& member) {
  std::vector<uint8_t> start(std::min<uint64_t>(file.size(), 512));
  if (Status r = file.read(0, start); !r.isOk()) return failed(std::move(r));
  if (looksPacked(start)) {
    PackedMember m = unpackImage(file, member);
    if (!m.status.isOk()) return failed(std::move(m.status));
    return openMemberBytes(std::move(m.bytes));
  }
  // A file that is not packed has no members, so a name can't match anything.
  if (!member.empty())
    return failed(Status::fileFailure(FileError::NotFound, "no such diskette image in the archive"));
  // Checked before the allocation below, which is as large as the file.
  if (file.size() > kMaxUnpackedBytes) return tooLarge();
  std::vector<uint8_t> bytes(file.size());
  if (Status r = file.read(0, bytes); !r.isOk()) return failed(std::move(r));
  return openImageBytes(std::move(bytes));
}

}  // namespace dk::fat
