// Hashing 500 1.44M diskette images with trees (every file through its
// cluster chain, and the image itself: CRC32, MD5 and SHA-1 of each) against
// `rhash --crc32 --md5 --sha1` over the same image files, which hashes the
// images alone. The files fill about four fifths of each diskette, so the
// program hashes nearly twice the bytes rhash does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "diskette/disk_medium.h"
#include "diskette/file_contents.h"
#include "diskette/image_hashes.h"
#include "fixture_support.h"
#include "peer_tools.h"
#include "test_machine.h"

namespace {

using namespace dk;
constexpr int kImages = 500;

// 500 image files (ten contents) in one folder, each a tree of about 40
// files in three directories.
struct ImageFolder {
  TempDir dir;
  std::vector<std::string> images;
  uint64_t fileBytes = 0;  // in all the images' files
  ImageFolder() {
    const uint16_t d = fat::dosDate(1991, 6, 1), t = fat::dosTime(9, 30);
    std::vector<std::vector<uint8_t>> kinds;
    std::vector<uint64_t> kindBytes;
    for (uint32_t k = 0; k < 10; ++k) {
      fat::ImageBuilder b(fat::DiskFormat::k1440K);
      uint64_t bytes = 0;
      auto file = [&](const std::string& path, uint32_t size) {
        b.file(path, size, d, t);
        bytes += size;
      };
      b.label("HASH" + std::to_string(k));
      file("COMMAND.COM", 25'307 + k);
      file("README.TXT", 3'000 + 17 * k);
      b.dir("GAMES", d, t).dir("GAMES/SAVES", d, t).dir("DOCS", d, t);
      for (uint32_t f = 0; f < 6; ++f)
        file("GAMES/GAME" + std::to_string(f) + ".EXE", 90'000 + 1'000 * f + k);
      for (uint32_t f = 0; f < 12; ++f) file("GAMES/SAVES/SLOT" + std::to_string(f) + ".DAT", 2'000 + 10 * f);
      for (uint32_t f = 0; f < 20; ++f) file("DOCS/CHAP" + std::to_string(f) + ".TXT", 12'000 + 100 * f + k);
      file("DOCS/INDEX.DAT", 250'000 - 5'000 * k);
      kinds.push_back(fat::mustBuild(b));
      kindBytes.push_back(bytes);
    }
    for (int i = 0; i < kImages; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/disk%04d.img", i);
      images.push_back(dir.path() + name);
      fat::writeFile(images.back(), kinds[static_cast<size_t>(i % 10)]);
      fileBytes += kindBytes[static_cast<size_t>(i % 10)];
    }
  }
};

ImageFolder& folder() {
  static ImageFolder f;
  return f;
}

// Opens each image as the read path does, walks its tree, hashes every file
// and the image.
void BM_HashFilesAndImagesOf500Images(benchmark::State& state) {
  ImageFolder& f = folder();
  for (auto _ : state) {
    uint64_t hashed = 0;
    for (const std::string& image : f.images) {
      fat::MediumOpen open = fat::openDiskMedium(image, fat::MediumAccess::Read);
      if (!open.medium) {
        state.SkipWithError(("cannot open " + image).c_str());
        return;
      }
      fat::Medium& m = *open.medium;
      fat::Volume volume;
      if (!fat::readVolume(m, volume).isOk()) {
        state.SkipWithError(("not a FAT diskette: " + image).c_str());
        return;
      }
      const fat::DirectoryTree tree = fat::readDirectoryTree(
          volume, [&](uint64_t offset, std::span<uint8_t> out) { return m.read(offset, out).isOk(); });
      for (const fat::FileContent& c : fat::hashTreeFiles(m, volume, tree))
        if (c.digests) hashed += c.digests->size;
      const fat::ImageHashes h = fat::rawImageHashes(m);
      if (h.stored) hashed += h.stored->size;
    }
    benchmark::DoNotOptimize(hashed);
    state.counters["MB_hashed"] = static_cast<double>(hashed) / 1e6;
  }
  state.counters["images"] = kImages;
  state.counters["file_MB"] = static_cast<double>(f.fileBytes) / 1e6;
}
BENCHMARK(BM_HashFilesAndImagesOf500Images)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

// rhash over the same 500 files, in one process.
void BM_RhashOf500Images(benchmark::State& state) {
  const std::string rhash = fat::findTool("rhash");
  if (rhash.empty()) {
    state.SkipWithError("rhash not installed");
    return;
  }
  ImageFolder& f = folder();
  std::vector<std::string> argv{rhash, "--crc32", "--md5", "--sha1"};
  argv.insert(argv.end(), f.images.begin(), f.images.end());
  for (auto _ : state) {
    const fat::ToolRun r = fat::runTool(argv);
    if (r.exitCode != 0) {
      state.SkipWithError("rhash failed");
      return;
    }
    benchmark::DoNotOptimize(r.output.size());
  }
  state.counters["images"] = kImages;
}
BENCHMARK(BM_RhashOf500Images)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

}  // namespace
