// Unpacking TeleDisk files with advanced compression, inside one process:
// the four sample diskettes as such files (what the tdadv100 pile of
// scripts/bench-speed.sh holds 25 times over), the LZSS-Huffman stream alone
// and the whole file read into its sector view. Time per diskette.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "diskette/lzss_huffman.h"
#include "diskette/sector_image.h"
#include "diskette/teledisk.h"
#include "fixture_support.h"
#include "manifest.h"
#include "teledisk_builder.h"
#include "test_paths.h"
#include "test_support.h"

namespace {

using namespace dk;

const std::vector<std::vector<uint8_t>>& advancedSamples() {
  static const std::vector<std::vector<uint8_t>> files = [] {
    std::vector<std::vector<uint8_t>> made;
    for (const char* sample : {"01-system", "02-letters", "03-accounts", "04-games"}) {
      const fat::ManifestResult m = fat::parseManifest(slurp(sourceDir() + "/samples/" + sample + ".txt"));
      fat::TeleDiskTwinOptions advanced;
      advanced.advanced = true;
      made.push_back(*fat::teleDiskTwin(fat::mustBuild(*m.builder), advanced));
    }
    return made;
  }();
  return files;
}

void BM_UnpackAdvancedTeleDiskStream(benchmark::State& state) {
  const auto& files = advancedSamples();
  size_t made = 0;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& f : files) {
      std::vector<uint8_t> out;
      out.reserve(size_t{1} << 20);
      fat::lzh::decode(std::span<const uint8_t>(f).subspan(12), fat::kMaxUnpackedBytes, out);
      made += out.size();
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.size()));
  state.SetBytesProcessed(static_cast<int64_t>(made));
}
BENCHMARK(BM_UnpackAdvancedTeleDiskStream)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ReadAdvancedTeleDiskFile(benchmark::State& state) {
  const auto& files = advancedSamples();
  for (auto _ : state)
    for (const std::vector<uint8_t>& f : files) {
      fat::TeleDiskRead r = fat::parseTeleDisk(f);
      if (r.status != fat::TeleDiskStatus::Ok) state.SkipWithError("a sample did not read");
      benchmark::DoNotOptimize(r.medium.get());
    }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * files.size()));
}
BENCHMARK(BM_ReadAdvancedTeleDiskFile)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
