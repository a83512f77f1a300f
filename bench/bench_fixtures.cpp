// bench_fixtures DIR: the files scripts/bench-speed.sh times the program on,
// made once into DIR:
//   pile/            1,000 sample diskette images (samples/*.txt, 250 of each)
//   rstack/          50 labelled ones (the samples with a label), for reading directories with R
//   full/DKEEPFIL.F00-F49  50 full catalogs of 9,998 entries (89 diskettes of
//                    random file names, every 7th file described as a tax return)
//   join/DKEEPFIL.J1, J2   the full catalog cut in two (4,999 entries each), to concatenate
//   r100.cat, r9300.cat catalogs of 100 and 9,300 entries, copied to rdr/DKEEPFIL.RDR before each R run
//   keys.txt         the 22-byte sort keys of F00 (--by name), one a line, for sort
//   lines.txt        the 9,998 lines concatenation shows (its records, one a line), for the pty floor
// and, with --scale (made apart, into DIR/scale), the piles of scan's growth rows:
//   labels1225/, labels2450/, labels4900/  one-file diskettes, the same file
//                    under a label of its own on each (L0000, L0001, ...)
//   fill5000/, fill10000/  one-file diskettes, each its own file and label:
//                    the catalog is full long before the last
//   raw100/, td100/, tdadv100/  100 distinct diskettes (the four samples,
//                    each copy with a label of its own), raw, as TeleDisk
//                    files and as TeleDisk files with advanced compression
// The one-file images are written sparse (only their blocks that are not
// zero), so the piles take little room.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "fixture_support.h"
#include "manifest.h"
#include "platform/dos_files.h"
#include "sort/shell_sort.h"
#include "teledisk_builder.h"
#include "test_paths.h"
#include "test_support.h"

namespace {

using namespace dk;
namespace fs = std::filesystem;

std::string bytesOf(const std::vector<CatalogRecord>& entries) {
  HeaderCounts c{};
  for (const CatalogRecord& r : entries) (r.isVolumeLabelRecord() ? c.labelCount : c.filenameCount)++;
  c.totalCount = static_cast<int16_t>(entries.size());
  std::string bytes;
  auto add = [&](const CatalogRecord& r) { bytes.append(r.bytes.data(), r.bytes.size()); };
  add(headerRecord(c));
  for (const CatalogRecord& r : entries) add(r);
  add(endRecord());
  return bytes;
}

// 88 diskettes of 112 files and one of 53, each with its volume-label record.
std::vector<CatalogRecord> fullCatalog() {
  std::mt19937 random(1985);
  const char* exts[] = {"COM", "EXE", "TXT", "DOC", "BAS", "SYS", "DAT", "BAT"};
  auto name = [&] {
    std::string n;
    for (int i = 0, len = 3 + static_cast<int>(random() % 6); i < len; ++i)
      n += static_cast<char>('A' + random() % 26);
    return n;
  };
  std::vector<CatalogRecord> entries;
  for (int d = 0; d < 89; ++d) {
    const std::string label = "DISK" + std::to_string(d);
    const int count = d < 88 ? 112 : 53;
    for (int f = 0; f < count; ++f) {
      CatalogRecord r = fileRecord(name(), exts[random() % 8], static_cast<uint32_t>(1000 + random() % 60000),
                                   0x0A67, 0x6000, label);
      if (f % 7 == 0) r.setLeft(field::description, "Tax return " + std::to_string(1980 + f % 10));
      entries.push_back(r);
    }
    entries.push_back(volumeLabelRecord(count, 1, label));
  }
  if (static_cast<int>(entries.size()) != kMaxTotalCount) throw std::runtime_error("not a full catalog");
  return entries;
}

void makeImages(const std::string& dir) {
  fs::create_directories(dir + "/pile");
  fs::create_directories(dir + "/rstack");
  std::vector<std::vector<uint8_t>> kinds;
  const char* names[] = {"01-system", "02-letters", "03-accounts", "04-games"};
  for (const char* sample : names) {
    const fat::ManifestResult m = fat::parseManifest(slurp(sourceDir() + "/samples/" + sample + ".txt"));
    if (!m.builder) throw std::runtime_error(std::string(sample) + ": " + m.error);
    kinds.push_back(fat::mustBuild(*m.builder));
  }
  for (int i = 0, labelled = 0; i < 1000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/%04d-%s.img", i, names[i % 4]);
    fat::writeFile(dir + "/pile" + name, kinds[i % 4]);
    if (i % 4 != 1 && labelled++ < 50) fat::writeFile(dir + "/rstack" + name, kinds[i % 4]);
  }
}

// Writes `bytes` leaving out the 4 KB blocks that are all zero.
void writeSparse(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  constexpr size_t kBlock = 4096;
  static const std::vector<uint8_t> zeros(kBlock, 0);
  bool ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  for (size_t at = 0; ok && at < bytes.size(); at += kBlock) {
    const size_t n = std::min(kBlock, bytes.size() - at);
    if (std::memcmp(bytes.data() + at, zeros.data(), n) == 0) continue;
    ok = ::pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  }
  if (::close(fd) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> imageOf(const std::string& manifest) {
  const fat::ManifestResult m = fat::parseManifest(manifest);
  if (!m.builder) throw std::runtime_error("manifest: " + m.error);
  return fat::mustBuild(*m.builder);
}

// `count` one-file 160K diskettes into `folder`; `sameFile`: the same file on each.
void makeOneFilePile(const std::string& folder, int count, bool sameFile) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    char manifest[160], file[16], name[32];
    std::snprintf(file, sizeof file, sameFile ? "README" : "F%05d", i);
    std::snprintf(manifest, sizeof manifest, "format 160K\nlabel L%04d\nfile %s.TXT 1985 1985-04-01 10:00\n",
                  i, file);
    std::snprintf(name, sizeof name, "/%05d.img", i);
    writeSparse(folder + name, imageOf(manifest));
  }
}

// 100 distinct diskettes: the samples in turn, each copy labelled T000 ... T099.
void makeTeleDiskPiles(const std::string& dir) {
  for (const char* folder : {"/raw100", "/td100", "/tdadv100"}) fs::create_directories(dir + folder);
  const char* names[] = {"01-system", "02-letters", "03-accounts", "04-games"};
  std::vector<std::string> manifests;
  for (const char* sample : names) manifests.push_back(slurp(sourceDir() + "/samples/" + sample + ".txt"));
  for (int i = 0; i < 100; ++i) {
    const std::string& text = manifests[static_cast<size_t>(i % 4)];
    // The sample's own label line, if any, gives way to this copy's.
    std::string kept;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(from, end - from);
      if (line.rfind("label", 0) != 0) kept += line + "\n";
      from = end + 1;
    }
    char label[32], name[32];
    std::snprintf(label, sizeof label, "label T%03d\n", i);
    const std::vector<uint8_t> raw = imageOf(kept + label);
    std::snprintf(name, sizeof name, "/%03d-%s", i, names[i % 4]);
    fat::writeFile(dir + "/raw100" + name + ".img", raw);
    fat::writeFile(dir + "/td100" + name + ".td0", *fat::teleDiskTwin(raw));
    fat::TeleDiskTwinOptions advanced;
    advanced.advanced = true;
    fat::writeFile(dir + "/tdadv100" + name + ".td0", *fat::teleDiskTwin(raw, advanced));
  }
}

void makeScaleFixtures(const std::string& dir) {
  for (int n : {1225, 2450, 4900}) makeOneFilePile(dir + "/labels" + std::to_string(n), n, true);
  for (int n : {5000, 10000}) makeOneFilePile(dir + "/fill" + std::to_string(n), n, false);
  makeTeleDiskPiles(dir);
}

}  // namespace

namespace {

void makeFixtures(const std::string& dir) {
  for (const char* folder : {"/full", "/join", "/rdr", "/data"}) fs::create_directories(dir + folder);
  makeImages(dir);
  const std::vector<CatalogRecord> full = fullCatalog();
  const std::string fullBytes = bytesOf(full);
  for (int c = 0; c < 50; ++c) {
    char name[32];
    std::snprintf(name, sizeof name, "/full/DKEEPFIL.F%02d", c);
    spit(dir + name, fullBytes);
  }
  const auto half = full.begin() + kMaxTotalCount / 2;
  spit(dir + "/join/DKEEPFIL.J1", bytesOf({full.begin(), half}));
  spit(dir + "/join/DKEEPFIL.J2", bytesOf({half, full.end()}));
  spit(dir + "/r100.cat", bytesOf({full.begin(), full.begin() + 100}));
  spit(dir + "/r9300.cat", bytesOf({full.begin(), full.begin() + 9300}));

  std::string lines;
  for (const CatalogRecord& r : full) lines.append(r.bytes.data(), r.bytes.size()).append("\n");
  spit(dir + "/lines.txt", lines);

  DriveMap drives = DriveMap::defaults(dir);
  drives.paths['B' - 'A'] = dir + "/full";
  DosFiles files(drives);
  std::unique_ptr<Catalog> catalog;
  if (!Catalog::open(files, 'B', "F00", CatalogUse::MustExist, CatalogAccess::Read, catalog).isOk())
    throw std::runtime_error("cannot open F00");
  std::vector<SortKey> keys;
  if (!readSortKeys(*catalog, kMaxTotalCount + 1, SortOrder::FilenameOrder, keys).isOk())
    throw std::runtime_error("cannot read the sort keys");
  std::string keyLines;
  for (size_t k = 1; k < keys.size(); ++k)
    keyLines.append(reinterpret_cast<const char*>(keys[k].data()), keys[k].size()).append("\n");
  spit(dir + "/keys.txt", keyLines);
}

}  // namespace

int main(int argc, char** argv) {
  const bool scale = argc == 3 && std::strcmp(argv[1], "--scale") == 0;
  if (argc != 2 && !scale) {
    std::fprintf(stderr, "usage: bench_fixtures DIR | bench_fixtures --scale DIR\n");
    return 2;
  }
  try {
    if (scale)
      makeScaleFixtures(argv[2]);
    else
      makeFixtures(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_fixtures: %s\n", e.what());
    return 1;
  }
  return 0;
}
