// Any bytes as a diskette: the reader must not crash, hang or read outside
// them, and what it reports must fit inside them. The label planner runs on
// every volume read and may only plan writes inside the medium.
#include <cstdint>
#include <cstdlib>

#include "platform/fat/fat_volume.h"
#include "platform/fat/label_update.h"
#include "platform/fat/root_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dk::fat::MemoryMedium medium({data, size});
  const dk::fat::VolumeRead r = dk::fat::readVolume(medium);
  if (r.status != dk::fat::VolumeStatus::kOk) return 0;
  const dk::fat::Geometry& g = r.volume.geometry;
  if (g.rootOffset() + g.rootBytes() > size || r.volume.root.size() != g.rootBytes()) std::abort();
  size_t listed = 0;
  for (const dk::fat::DirEntry& e : dk::fat::rootEntries(r.volume.root))
    listed += e.kind == dk::fat::SlotKind::kEntry;
  if (listed > g.rootEntries) std::abort();
  (void)dk::fat::findLabel(r.volume.root);
  const dk::fat::LabelPlan plan = dk::fat::planLabelUpdate(r.volume, "FUZZ LABEL", 0x0A21, 0x6000);
  for (const dk::fat::Patch& p : plan.rootPatches)
    if (p.offset < g.rootOffset() || p.offset + p.bytes.size() > g.rootOffset() + g.rootBytes()) std::abort();
  if (plan.bootPatch && plan.bootPatch->offset + plan.bootPatch->bytes.size() > 512) std::abort();
  return 0;
}
