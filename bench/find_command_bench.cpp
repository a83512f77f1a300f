// dirkeep find over a full catalog of 9,998 entries (88 diskettes of 112
// files and one of 53, each with its volume-label record), by a DOS pattern
// and by words in the user fields; in the same run, the floor: reading the
// catalog file and testing every record's 11 name bytes against the pattern.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "catalog/catalog_record.h"
#include "cli/dos_pattern.h"
#include "cli_test_support.h"
#include "test_machine.h"
#include "test_support.h"

namespace {

using namespace dk;

struct FullCatalog {
  TempDir dir;
  std::string path;
  FullCatalog() : path(dir.path() + "/DKEEPFIL.FUL") {
    std::mt19937 random(1985);
    const char* exts[] = {"COM", "EXE", "TXT", "DOC", "BAS", "SYS", "DAT", "BAT"};
    auto name = [&] {
      std::string n;
      for (int i = 0, len = 3 + static_cast<int>(random() % 6); i < len; ++i)
        n += static_cast<char>('A' + random() % 26);
      return n;
    };
    std::string bytes;
    int files = 0, labels = 0;
    auto add = [&](const CatalogRecord& r) { bytes.append(r.bytes.data(), r.bytes.size()); };
    add(headerRecord({}));
    for (int d = 0; d < 89; ++d) {
      const std::string label = "DISK" + std::to_string(d);
      const int count = d < 88 ? 112 : 53;
      for (int f = 0; f < count; ++f) {
        CatalogRecord r = fileRecord(name(), exts[random() % 8],
                                     static_cast<uint32_t>(1000 + random() % 60000), 0, 0, label);
        if (f % 7 == 0) r.setLeft(field::description, "Tax return " + std::to_string(1980 + f % 10));
        add(r);
      }
      add(volumeLabelRecord(count, 1, label));
      files += count;
      ++labels;
    }
    add(endRecord());
    const CatalogRecord h = headerRecord(
        {static_cast<int16_t>(labels), static_cast<int16_t>(files), static_cast<int16_t>(labels + files)});
    bytes.replace(0, kRecordLength, h.bytes.data(), kRecordLength);
    if (labels + files != kMaxTotalCount) throw std::runtime_error("not a full catalog");
    spit(path, bytes);
  }
  CliRun find(const std::vector<std::string>& args) const {
    CliRunner cli;
    cli.drives = DriveMap::defaults(dir.path());
    return cli.run("find", args);
  }
};

FullCatalog& full() {
  static FullCatalog c;
  return c;
}

void BM_FindPatternInAFullCatalog(benchmark::State& state) {
  FullCatalog& c = full();
  size_t hits = 0;
  for (auto _ : state) {
    const CliRun r = c.find({"*.COM", c.path});
    if (r.status != 0) state.SkipWithError(r.err.c_str());
    hits = r.out.size();
  }
  state.counters["output_bytes"] = static_cast<double>(hits);
}
BENCHMARK(BM_FindPatternInAFullCatalog)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_FindWordsInAFullCatalog(benchmark::State& state) {
  FullCatalog& c = full();
  for (auto _ : state) {
    const CliRun r = c.find({"--text", "tax 1985", c.path});
    if (r.status != 0) state.SkipWithError(r.err.c_str());
    benchmark::DoNotOptimize(r.out.size());
  }
}
BENCHMARK(BM_FindWordsInAFullCatalog)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The floor: the file read whole, each record's name bytes matched.
void BM_FindFloorReadAndMatch(benchmark::State& state) {
  FullCatalog& c = full();
  std::string problem;
  const DosPattern pattern = *parseDosPattern("*.COM", problem);
  for (auto _ : state) {
    const std::string bytes = slurp(c.path);
    int hits = 0;
    for (size_t at = kRecordLength; at + kRecordLength <= bytes.size(); at += kRecordLength)
      hits += dosPatternMatches(pattern, std::string_view(bytes).substr(at + 1, 11));
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_FindFloorReadAndMatch)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
