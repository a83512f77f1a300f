// Reading 1,000 diskette images: our scan (boot sector and root directory
// only) against mdir listing the same images, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "diskette/diskette_drives.h"
#include "fake_platform.h"
#include "fixture_support.h"
#include "input/directory_scan.h"
#include "peer_tools.h"
#include "test_machine.h"

namespace {

using namespace dk;
constexpr int kImages = 1000;

// 1,000 image files (360K and 1.44M, ten different contents) in one folder.
struct ImageFolder {
  TempDir dir;
  std::vector<std::string> images;
  ImageFolder() {
    const uint16_t d = fat::dosDate(1985, 3, 7), t = fat::dosTime(13, 5);
    std::vector<std::vector<uint8_t>> kinds;
    for (int k = 0; k < 10; ++k) {
      fat::ImageBuilder b(k % 2 ? fat::DiskFormat::k1440K : fat::DiskFormat::k360K);
      char name[24];
      std::snprintf(name, sizeof name, "DISK%d", k);
      b.label(name);
      for (int f = 0; f < 10 + 5 * k; ++f) {
        std::snprintf(name, sizeof name, "FILE%d.DAT", f);
        b.file(name, static_cast<uint32_t>(1000 + 100 * f), d, t);
      }
      kinds.push_back(fat::mustBuild(b));
    }
    for (int i = 0; i < kImages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/disk%04d.img", i);
      images.push_back(dir.path() + name);
      fat::writeFile(images.back(), kinds[i % 10]);
    }
  }
};

ImageFolder& folder() {
  static ImageFolder f;
  return f;
}

// A program with only what the scan needs: the OS version and a title bar.
struct ScanMachine {
  FakePlatform fake;
  Program p;
  ScanMachine() {
    p.platform.machine = &fake;
    p.platform.presenter = &fake;
  }
};

const std::string kScanSpec("A:*.*\0", 6);

void BM_OurScanOf1000Images(benchmark::State& state) {
  ImageFolder& f = folder();
  ScanMachine m;
  Program& p = m.p;
  for (auto _ : state) {
    int entries = 0;
    for (const std::string& image : f.images) {
      DriveMap map;
      map.paths[0] = image;
      DisketteDrives drives(map);
      p.platform.diskettes = &drives;
      const DirectoryScan s = scanDirectory(p, kScanSpec);
      entries += static_cast<int>(s.listing.entries.size());
    }
    benchmark::DoNotOptimize(entries);
  }
  state.counters["images"] = kImages;
}
BENCHMARK(BM_OurScanOf1000Images)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same 1,000 images taken one by one from a folder stack (the folder is
// listed again at each take, so that images added meanwhile are seen).
void BM_OurScanOf1000ImagesFromAStack(benchmark::State& state) {
  ImageFolder& f = folder();
  ScanMachine m;
  Program& p = m.p;
  for (auto _ : state) {
    DriveMap map;
    map.paths[0] = f.dir.path();
    DisketteDrives drives(map);
    p.platform.diskettes = &drives;
    for (int i = 0; i < kImages; ++i) {
      const DirectoryScan s = scanDirectory(p, kScanSpec);
      benchmark::DoNotOptimize(s.listing.entries.size());
    }
  }
}
BENCHMARK(BM_OurScanOf1000ImagesFromAStack)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MdirOf1000Images(benchmark::State& state) {
  const std::string mdir = fat::findTool("mdir");
  if (mdir.empty()) {
    state.SkipWithError("mdir not installed");
    return;
  }
  ImageFolder& f = folder();
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& image : f.images) bytes += fat::runTool({mdir, "-i", image, "::"}).output.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["images"] = kImages;
}
BENCHMARK(BM_MdirOf1000Images)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
