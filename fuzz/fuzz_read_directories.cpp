// Any bytes as the diskette in drive A (raw, ImageDisk, TeleDisk, CopyQM or an
// archive of images, as what the file holds decides), read by the whole read-directories
// command from the main menu, onto a catalog that already holds a diskette
// (or none, by the input's last byte), changing and writing the label or not.
// The command must end back at the menu, and the catalog must keep every
// invariant: the old entries untouched, at most one diskette more, whole
// records, the header counting exactly its entries, each file record under
// its own diskette's volume-label record (no diskette entry can forge one).
// A label the command says it wrote is the diskette's one label afterwards.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "command_scenarios.h"
#include "diskette/diskette_drives.h"
#include "diskette/root_directory.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "read-directories fuzz: %s\n", what);
    std::abort();
  }
}

std::string oldCatalog() {
  std::string bytes;
  auto put = [&](const dk::CatalogRecord& r) { bytes.append(r.bytes.data(), r.bytes.size()); };
  put(dk::headerRecord({1, 2, 3}));
  put(dk::fileRecord("OLD", "A", 1, 0, 0, "OLD"));
  put(dk::fileRecord("OLD", "B", 2, 0, 0, "OLD"));
  put(dk::volumeLabelRecord(2, 3, "OLD"));
  put(dk::endRecord());
  return bytes;
}

int labelEntries(const std::string& image, std::string& first) {
  dk::DriveMap map;
  map.paths[0] = image;
  dk::DisketteDrives drive(map);
  const dk::DisketteRead r = drive.takeNext('A');
  if (!r.status.isOk()) return -1;
  int n = 0;
  for (const dk::fat::DirEntry& e : dk::fat::rootEntries(r.volume.root))
    if (e.kind == dk::fat::SlotKind::Label && n++ == 0) first.assign(e.name.begin(), e.name.end());
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t options = size > 0 ? data[size - 1] : 0;
  const bool withOld = (options & 1) != 0;
  dk::ReadDirectoriesAnswers answers;
  answers.changeLabels = (options & 2) != 0;
  dk::TestMachine m;
  m.fake.keepLines = false;  // nothing reads them here
  const std::string image = m.driveFolder('A') + "/disk.img";
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<long>(size));
  const std::string old = withOld ? oldCatalog() : std::string();
  if (withOld) std::ofstream(m.driveFolder('B') + "/DKEEPFIL.ABC", std::ios::binary) << old;

  const dk::CommandScenario s = dk::readDirectoriesScenario("fuzz", answers, nullptr, 0);
  const dk::CommandRun run = dk::runCommand(m, s);
  check(run.escaped.empty(), "something escaped the menu loop");
  check(run.atMenu, "the command did not end at the main menu");

  bool exists = false;
  const std::string bytes = dk::readHostFile(m.dir.path() + "/B/DKEEPFIL.ABC", &exists);
  // A catalog this command made and left without a diskette is removed again;
  // one that was there stays.
  check(exists || !withOld, "the catalog is gone");
  if (!exists) {
    check(dk::readHostFile(image) == std::string(reinterpret_cast<const char*>(data), size),
          "a label was written onto a diskette that was not catalogued");
    return 0;
  }
  dk::CatalogShape shape;
  shape.diskettes = true;
  const dk::CatalogCheck c = dk::checkCatalog(bytes, shape);
  if (!c.ok()) std::fprintf(stderr, "%s\n", c.problem.c_str());
  check(c.ok(), "the catalog breaks an invariant");
  const int oldLabels = withOld ? 1 : 0, oldTotal = withOld ? 3 : 0;
  check(c.counts.labelCount == oldLabels || c.counts.labelCount == oldLabels + 1, "not one diskette more");
  check(c.counts.totalCount <= oldTotal + 113, "more entries than a root directory holds");
  if (withOld) check(bytes.compare(87, size_t{3} * 87, old, 87, size_t{3} * 87) == 0, "an old entry changed");

  // A label written (the image changed): the diskette carries it, once.
  const std::string after = dk::readHostFile(image);
  if (after != std::string(reinterpret_cast<const char*>(data), size) && !run.errorShown) {
    check(answers.changeLabels, "the diskette changed though no label was to be written");
    check(c.counts.labelCount > oldLabels, "a label was written onto a diskette that was not catalogued");
    std::string first;
    check(labelEntries(image, first) == 1, "a written label is not the diskette's one label");
    check(first == c.entries.back().substr(29, 11), "the diskette's label differs from the catalogued one");
  }
  return 0;
}
