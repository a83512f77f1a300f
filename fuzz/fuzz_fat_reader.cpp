// Any bytes as a diskette: raw, an ImageDisk, TeleDisk (both forms) or
// CopyQM file, or an archive of images. The readers must not crash, hang,
// read outside the bytes or unpack past their limit, and what the FAT
// reader reports must fit inside the medium. The label planner runs on every
// volume read and may only plan writes inside the medium; an ImageDisk
// medium takes the planned writes, and the file it then holds must read back
// as the same sectors; every other kind refuses them all.
//
// So that mutations reach the sectors rather than the checks in front of
// them, a TeleDisk header gets its CRC and a CopyQM header its checksum made
// right before it is read; the LZSS-Huffman decoder also takes every input
// as a stream of its own.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "diskette/fat_volume.h"
#include "diskette/image_disk.h"
#include "diskette/label_update.h"
#include "diskette/lzss_huffman.h"
#include "diskette/packed_image.h"
#include "diskette/read_only_image.h"
#include "diskette/root_directory.h"
#include "diskette/sector_image.h"
#include "diskette/teledisk.h"

namespace {

using namespace dk::fat;

void checkImageDiskWrites(ImageDiskMedium& medium, const LabelPlan& plan) {
  std::vector<Patch> patches = plan.rootPatches;
  if (plan.bootPatch) patches.push_back(*plan.bootPatch);
  for (const Patch& p : patches)
    if (medium.canWrite(p.offset, p.bytes.size()).isOk() && !medium.write(p.offset, p.bytes).isOk())
      std::abort();
  std::unique_ptr<ImageDiskMedium> again = ImageDiskMedium::open(medium.file());
  if (!again || again->size() != medium.size()) std::abort();
  for (const Patch& p : patches) {
    std::vector<uint8_t> a(p.bytes.size()), b(p.bytes.size());
    if (medium.read(p.offset, a).isOk() != again->read(p.offset, b).isOk() || a != b) std::abort();
  }
}

// Reads the volume and checks what the reader and the planner report.
// `imageDisk` is the medium when it is an ImageDisk one, `readOnly` when
// every write must be refused.
void checkVolume(Medium& medium, ImageDiskMedium* imageDisk, bool readOnly) {
  struct {
    Volume volume;
  } r;
  if (!readVolume(medium, r.volume).isOk()) return;
  const Geometry& g = r.volume.geometry;
  if (g.rootOffset() + g.rootBytes() > medium.size() || r.volume.root.size() != g.rootBytes()) std::abort();
  size_t listed = 0;
  for (const DirEntry& e : rootEntries(r.volume.root)) listed += e.kind == SlotKind::Entry;
  if (listed > g.rootEntries) std::abort();
  (void)findLabel(r.volume.root);
  const LabelPlan plan = planLabelUpdate(r.volume, "FUZZ LABEL", 0x0A21, 0x6000);
  for (const Patch& p : plan.rootPatches) {
    if (p.offset < g.rootOffset() || p.offset + p.bytes.size() > g.rootOffset() + g.rootBytes()) std::abort();
    if (readOnly && (medium.canWrite(p.offset, p.bytes.size()).fileError() != dk::FileError::WriteProtected ||
                     medium.write(p.offset, p.bytes).fileError() != dk::FileError::WriteProtected))
      std::abort();
  }
  if (plan.bootPatch && plan.bootPatch->offset + plan.bootPatch->bytes.size() > 512) std::abort();
  if (imageDisk) checkImageDiskWrites(*imageDisk, plan);
}

void checkReadOnly(ReadOnlyImage image) {
  if (!image.status.isOk()) return;
  if (image.medium->size() > kMaxUnpackedBytes) std::abort();
  checkVolume(*image.medium, nullptr, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (size >= 12 && ((data[0] == 'T' && data[1] == 'D') || (data[0] == 't' && data[1] == 'd'))) {
    const uint16_t crc = teleDiskCrc(std::span<const uint8_t>(bytes).first(10));
    bytes[10] = static_cast<uint8_t>(crc & 0xFF);
    bytes[11] = static_cast<uint8_t>(crc >> 8);
  }
  if (size >= 133 && data[0] == 'C' && data[1] == 'Q' && data[2] == 0x14) {
    bytes[0x84] = 0;
    bytes[0x84] = static_cast<uint8_t>(256 - std::accumulate(bytes.begin(), bytes.begin() + 133, 0u) % 256);
  }
  {
    std::vector<uint8_t> out;
    if (lzh::decode(std::span<const uint8_t>(data, std::min<size_t>(size, 4096)), 1 << 20, out) ==
            lzh::Decoded::TooLarge &&
        out.size() > (1u << 20))
      std::abort();
  }

  MemoryMedium file(bytes);
  if (looksLikeImageDisk(bytes)) {
    std::unique_ptr<ImageDiskMedium> imageDisk = ImageDiskMedium::open(bytes);
    if (imageDisk) checkVolume(*imageDisk, imageDisk.get(), false);
  } else if (looksPacked(bytes)) {
    // Every member handed out, as a scan reads them (a few at most).
    dk::Status opened;
    std::unique_ptr<PackedReader> reader = PackedReader::open(std::make_unique<MemoryMedium>(bytes), opened);
    PackedMember member;
    for (int i = 0; reader && i < 4 && reader->next(member); ++i) {
      if (member.bytes.size() > kMaxUnpackedBytes) std::abort();
      if (member.status.isOk()) checkReadOnly(openMemberBytes(std::move(member.bytes)));
    }
  } else if (isReadOnlyKind(bytes)) {
    checkReadOnly(openReadOnlyFile(file, ""));
  } else {
    checkVolume(file, nullptr, true);
  }
  return 0;
}
