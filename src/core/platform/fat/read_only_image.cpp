#include "platform/fat/read_only_image.h"

#include <algorithm>

#include "platform/fat/copyqm.h"
#include "platform/fat/image_disk.h"
#include "platform/fat/packed_image.h"
#include "platform/fat/sector_image.h"
#include "platform/fat/teledisk.h"

namespace dk::fat {

namespace {

// Another medium, with every write refused.
class ReadOnlyMedium : public Medium {
 public:
  explicit ReadOnlyMedium(std::unique_ptr<Medium> inner) : inner_(std::move(inner)) {}
  uint64_t size() const override { return inner_->size(); }
  bool read(uint64_t offset, std::span<uint8_t> out) override { return inner_->read(offset, out); }

 private:
  std::unique_ptr<Medium> inner_;
};

ReadOnlyImage opened(std::unique_ptr<Medium> medium) {
  ReadOnlyImage r;
  r.status = ReadOnlyStatus::Open;
  r.medium = std::make_unique<ReadOnlyMedium>(std::move(medium));
  return r;
}

ReadOnlyImage failed(ReadOnlyStatus status) {
  ReadOnlyImage r;
  r.status = status;
  return r;
}

}  // namespace

bool isReadOnlyKind(std::span<const uint8_t> start) {
  return looksLikeTeleDisk(start) || looksLikeCopyQm(start) || looksPacked(start);
}

ReadOnlyImage openImageBytes(std::vector<uint8_t> bytes) {
  if (looksLikeImageDisk(bytes)) {
    std::unique_ptr<ImageDiskMedium> image = ImageDiskMedium::open(std::move(bytes));
    return image ? opened(std::move(image)) : failed(ReadOnlyStatus::Malformed);
  }
  if (looksLikeTeleDisk(bytes)) {
    TeleDiskRead td = parseTeleDisk(std::move(bytes));
    if (td.status == TeleDiskStatus::TooLarge) return failed(ReadOnlyStatus::TooLarge);
    if (td.status != TeleDiskStatus::Ok) return failed(ReadOnlyStatus::Malformed);
    return opened(std::move(td.medium));
  }
  if (looksLikeCopyQm(bytes)) {
    CopyQmRead cq = parseCopyQm(bytes);
    if (cq.status == CopyQmStatus::TooLarge) return failed(ReadOnlyStatus::TooLarge);
    if (cq.status != CopyQmStatus::Ok) return failed(ReadOnlyStatus::Malformed);
    return opened(std::make_unique<SectorImageMedium>(std::move(cq.image)));
  }
  // A raw image: every byte readable.
  SectorImage raw;
  raw.readable.assign((bytes.size() + raw.sectorBytes - 1) / raw.sectorBytes, 1);
  raw.bytes = std::move(bytes);
  return opened(std::make_unique<SectorImageMedium>(std::move(raw)));
}

ReadOnlyImage openReadOnlyFile(Medium& file, const std::string& member) {
  std::vector<uint8_t> start(std::min<uint64_t>(file.size(), 512));
  if (!file.read(0, start)) return failed(ReadOnlyStatus::Malformed);
  if (looksPacked(start)) {
    Unpacked u = unpackImage(file, member);
    switch (u.status) {
      case PackedStatus::Ok:
        break;
      case PackedStatus::TooLarge:
        return failed(ReadOnlyStatus::TooLarge);
      case PackedStatus::NoSuchMember:
        return failed(ReadOnlyStatus::NoSuchMember);
      case PackedStatus::NoLibrary:
        return failed(ReadOnlyStatus::NoLibrary);
      case PackedStatus::Broken:
        return failed(ReadOnlyStatus::Malformed);
    }
    if (looksPacked(u.bytes)) return failed(ReadOnlyStatus::Malformed);  // an archive in an archive
    return openImageBytes(std::move(u.bytes));
  }
  if (!member.empty()) return failed(ReadOnlyStatus::NoSuchMember);
  if (file.size() > kMaxUnpackedBytes) return failed(ReadOnlyStatus::TooLarge);
  std::vector<uint8_t> bytes(file.size());
  if (!file.read(0, bytes)) return failed(ReadOnlyStatus::Malformed);
  return openImageBytes(std::move(bytes));
}

}  // namespace dk::fat
