// dirkeep scan over 1,000 sample diskette images, in the same run as its
// floor and its yardstick:
// - the floor: a bare loop that opens each image, preads its boot sector and
//   its root directory and closes it, then writes the same catalog records
//   with one sync at the end;
// - the yardstick: one mdir per diskette.
// The images are the sample diskettes (samples/*.txt), 250 copies of each, in
// a folder on the same disk as the catalog.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "fixture_support.h"
#include "manifest.h"
#include "peer_tools.h"
#include "test_machine.h"
#include "test_paths.h"
#include "test_support.h"

namespace {

using namespace dk;
constexpr int kImages = 1000;

struct SamplePile {
  TempDir dir;
  std::string folder;
  std::vector<std::string> images;
  std::string catalogBytes;  // what dirkeep scan writes for the pile

  SamplePile() : folder(dir.path() + "/pile") {
    std::filesystem::create_directories(folder);
    std::vector<std::string> names;
    std::vector<std::vector<uint8_t>> kinds;
    for (const char* sample : {"01-system", "02-letters", "03-accounts", "04-games"}) {
      const fat::ManifestResult m = fat::parseManifest(slurp(sourceDir() + "/samples/" + sample + ".txt"));
      if (!m.builder) throw std::runtime_error(std::string(sample) + ": " + m.error);
      names.emplace_back(sample);
      kinds.push_back(fat::mustBuild(*m.builder));
    }
    for (int i = 0; i < kImages; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/%04d-%s.img", i, names[i % 4].c_str());
      images.push_back(folder + name);
      fat::writeFile(images.back(), kinds[i % 4]);
    }
    const CliRun r = scanInto(catalogPath());
    if (r.status != 0) throw std::runtime_error("dirkeep scan failed: " + r.err);
    catalogBytes = slurp(catalogPath());
    std::filesystem::remove(catalogPath());
  }
  std::string catalogPath() const { return dir.path() + "/DKEEPFIL.BEN"; }
  CliRun scanInto(const std::string& catalog) const {
    CliRunner cli;
    cli.drives = DriveMap::defaults(dir.path());
    return cli.run("scan", {catalog, "--again", folder});  // 250 copies of each sample
  }
};

SamplePile& pile() {
  static SamplePile p;
  return p;
}

uint16_t u16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

void BM_ScanCommandOf1000Images(benchmark::State& state) {
  SamplePile& p = pile();
  for (auto _ : state) {
    std::filesystem::remove(p.catalogPath());
    const CliRun r = p.scanInto(p.catalogPath());
    if (r.status != 0) state.SkipWithError(r.err.c_str());
    benchmark::DoNotOptimize(r.out.size());
  }
  state.counters["images"] = kImages;
}
BENCHMARK(BM_ScanCommandOf1000Images)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same bytes read with a bare pread loop, the same records written, one sync.
void BM_ScanFloorOf1000Images(benchmark::State& state) {
  SamplePile& p = pile();
  std::vector<uint8_t> boot(512), root(size_t{32} * 1024);
  for (auto _ : state) {
    size_t read = 0;
    for (const std::string& image : p.images) {
      const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::pread(fd, boot.data(), boot.size(), 0) != 512) {
        state.SkipWithError("cannot read an image");
        return;
      }
      const uint32_t bytesPerSector = u16(&boot[0x0B]), reserved = u16(&boot[0x0E]);
      const uint32_t fats = boot[0x10], rootEntries = u16(&boot[0x11]), perFat = u16(&boot[0x16]);
      const size_t rootBytes = std::min<size_t>(size_t{rootEntries} * 32, root.size());
      read += static_cast<size_t>(
          ::pread(fd, root.data(), rootBytes, static_cast<off_t>(reserved + fats * perFat) * bytesPerSector));
      ::close(fd);
    }
    std::filesystem::remove(p.catalogPath());
    const int out = ::open(p.catalogPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 ||
        ::pwrite(out, p.catalogBytes.data(), p.catalogBytes.size(), 0) !=
            static_cast<ssize_t>(p.catalogBytes.size()) ||
        ::fsync(out) != 0) {
      state.SkipWithError("cannot write the catalog");
      return;
    }
    ::close(out);
    benchmark::DoNotOptimize(read);
  }
  state.counters["images"] = kImages;
}
BENCHMARK(BM_ScanFloorOf1000Images)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MdirOfEach1000Images(benchmark::State& state) {
  const std::string mdir = fat::findTool("mdir");
  if (mdir.empty()) {
    state.SkipWithError("mdir not installed");
    return;
  }
  SamplePile& p = pile();
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& image : p.images) bytes += fat::runTool({mdir, "-i", image, "::"}).output.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["images"] = kImages;
}
BENCHMARK(BM_MdirOfEach1000Images)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
