// Appending a diskette (12 entries, synced) to a catalog of 100 and of 9,300
// entries: the check before each append reads the counted records only when
// the catalog changed, so the two cost the same. In the same run, what that
// check costs when it does read them all (a catalog just opened), which every
// append paid before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "platform/dos_files.h"
#include "test_machine.h"
#include "test_support.h"

namespace {

using namespace dk;

std::vector<CatalogRecord> diskette(int n) {
  const std::string label = "D" + std::to_string(n);
  std::vector<CatalogRecord> entries;
  entries.reserve(12);
  for (int f = 0; f < 11; ++f)
    entries.push_back(fileRecord("FILE" + std::to_string(f), "TXT", 1000, 0x0A67, 0x6000, label));
  entries.push_back(volumeLabelRecord(11, 11000, label));
  return entries;
}

// A catalog of `total` entries, DKEEPFIL.BEN on drive B of a new folder.
struct CatalogOf {
  TempDir dir;
  DosFiles files{DriveMap::defaults(dir.path())};
  explicit CatalogOf(int total) {
    std::unique_ptr<Catalog> c = open(CatalogAccess::Write);
    std::vector<CatalogRecord> entries;
    for (int d = 0; static_cast<int>(entries.size()) < total; ++d) {
      std::vector<CatalogRecord> more = diskette(d);
      entries.insert(entries.end(), more.begin(),
                     more.begin() + std::min<long>(12, total - static_cast<long>(entries.size())));
    }
    if (!c || !c->appendEntries(entries).isOk()) throw std::runtime_error("cannot make the catalog");
  }
  std::unique_ptr<Catalog> open(CatalogAccess access) {
    std::unique_ptr<Catalog> c;
    (void)Catalog::open(files, 'B', "BEN", CatalogUse::CreateIfMissing, access, c);
    return c;
  }
};

void BM_AppendADiskette(benchmark::State& state) {
  CatalogOf f(static_cast<int>(state.range(0)));
  std::unique_ptr<Catalog> c = f.open(CatalogAccess::Write);
  if (!c || !c->checkAppendable().isOk()) state.SkipWithError("not appendable");
  int n = 1000;
  for (auto _ : state) {
    if (!c->appendEntries(diskette(++n)).isOk()) state.SkipWithError("append failed");
  }
}
// 50 appends: a catalog of 9,300 entries stays within the limit.
BENCHMARK(BM_AppendADiskette)
    ->Arg(100)
    ->Arg(9300)
    ->Iterations(50)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

// The check that reads every counted record: a catalog opened afresh each time.
void BM_CheckOfACatalogJustOpened(benchmark::State& state) {
  CatalogOf f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<Catalog> c = f.open(CatalogAccess::Read);
    if (!c || !c->checkAppendable().isOk()) state.SkipWithError("not appendable");
  }
}
BENCHMARK(BM_CheckOfACatalogJustOpened)->Arg(100)->Arg(9300)->Unit(benchmark::kMicrosecond);

// Opening alone, to take from the figure above.
void BM_OpenACatalog(benchmark::State& state) {
  CatalogOf f(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.open(CatalogAccess::Read));
}
BENCHMARK(BM_OpenACatalog)->Arg(100)->Arg(9300)->Unit(benchmark::kMicrosecond);

}  // namespace
