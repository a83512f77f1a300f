// Any bytes as a diskette, raw or as an ImageDisk file: the reader must not
// crash, hang or read outside them, and what it reports must fit inside the
// medium. The label planner runs on every volume read and may only plan
// writes inside the medium; an ImageDisk medium takes the planned writes, and
// the file it then holds must read back as the same sectors.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/fat/fat_volume.h"
#include "platform/fat/image_disk.h"
#include "platform/fat/label_update.h"
#include "platform/fat/root_directory.h"

namespace {

void checkImageDiskWrites(dk::fat::ImageDiskMedium& medium, const dk::fat::LabelPlan& plan) {
  std::vector<dk::fat::Patch> patches = plan.rootPatches;
  if (plan.bootPatch) patches.push_back(*plan.bootPatch);
  for (const dk::fat::Patch& p : patches)
    if (medium.canWrite(p.offset, p.bytes.size()) == dk::fat::MediumWrite::kDone &&
        medium.write(p.offset, p.bytes) != dk::fat::MediumWrite::kDone)
      std::abort();
  std::unique_ptr<dk::fat::ImageDiskMedium> again = dk::fat::ImageDiskMedium::open(medium.file());
  if (!again || again->size() != medium.size()) std::abort();
  for (const dk::fat::Patch& p : patches) {
    std::vector<uint8_t> a(p.bytes.size()), b(p.bytes.size());
    if (medium.read(p.offset, a) != again->read(p.offset, b) || a != b) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<dk::fat::ImageDiskMedium> imageDisk;
  dk::fat::MemoryMedium raw({data, size});
  dk::fat::Medium* medium = &raw;
  if (dk::fat::looksLikeImageDisk({data, size})) {
    imageDisk = dk::fat::ImageDiskMedium::open(std::vector<uint8_t>(data, data + size));
    if (!imageDisk) return 0;
    medium = imageDisk.get();
  }
  const dk::fat::VolumeRead r = dk::fat::readVolume(*medium);
  if (r.status != dk::fat::VolumeStatus::kOk) return 0;
  const dk::fat::Geometry& g = r.volume.geometry;
  if (g.rootOffset() + g.rootBytes() > medium->size() || r.volume.root.size() != g.rootBytes()) std::abort();
  size_t listed = 0;
  for (const dk::fat::DirEntry& e : dk::fat::rootEntries(r.volume.root))
    listed += e.kind == dk::fat::SlotKind::kEntry;
  if (listed > g.rootEntries) std::abort();
  (void)dk::fat::findLabel(r.volume.root);
  const dk::fat::LabelPlan plan = dk::fat::planLabelUpdate(r.volume, "FUZZ LABEL", 0x0A21, 0x6000);
  for (const dk::fat::Patch& p : plan.rootPatches)
    if (p.offset < g.rootOffset() || p.offset + p.bytes.size() > g.rootOffset() + g.rootBytes()) std::abort();
  if (plan.bootPatch && plan.bootPatch->offset + plan.bootPatch->bytes.size() > 512) std::abort();
  if (imageDisk) checkImageDiskWrites(*imageDisk, plan);
  return 0;
}
