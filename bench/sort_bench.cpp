// Sorting a full catalog (9,998 entries: about 90 diskettes of random labels
// holding files of random names) in both orders: the Shell sort over keys read
// once from the catalog's in-memory copy, the same sort reading both records
// of every comparison from that copy, and, as the floor, std::sort over the
// same 22-byte keys. The three give the Shell sort's order (checked once).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "platform/dos_files.h"
#include "sort/shell_sort.h"
#include "test_machine.h"

namespace {

using namespace dk;

std::string randomText(std::mt19937& random, size_t length) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  std::string s;
  for (size_t i = 0; i < length; ++i) s += kChars[random() % (sizeof kChars - 1)];
  return s;
}

struct FullCatalog {
  TempDir dir;
  DosFiles files{DriveMap::defaults(dir.path())};
  std::unique_ptr<Catalog> catalog;
  int indexCount = 0;

  FullCatalog() {
    std::mt19937 random(1985);
    std::vector<CatalogRecord> entries;
    while (static_cast<int>(entries.size()) < kMaxTotalCount) {
      const std::string label = randomText(random, 1 + random() % 11);
      const int onDiskette = std::min<int>(1 + static_cast<int>(random() % 112),
                                           kMaxTotalCount - static_cast<int>(entries.size()) - 1);
      for (int f = 0; f < onDiskette; ++f)
        entries.push_back(fileRecord(randomText(random, 1 + random() % 8), randomText(random, random() % 4),
                                     static_cast<uint32_t>(random() % 360000), 0, 0, label));
      entries.push_back(volumeLabelRecord(onDiskette, 362496, label));
    }
    HeaderCounts c{};
    for (const CatalogRecord& r : entries) (r.isVolumeLabelRecord() ? c.labelCount : c.filenameCount)++;
    c.totalCount = static_cast<int16_t>(entries.size());
    std::filesystem::create_directories(dir.path() + "/B");
    std::ofstream out(dir.path() + "/B/DKEEPFIL.BIG", std::ios::binary);
    auto add = [&](const CatalogRecord& r) {
      out.write(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
    };
    add(headerRecord(c));
    for (const CatalogRecord& r : entries) add(r);
    add(endRecord());
    out.close();
    if (!Catalog::open(files, 'B', "BIG", CatalogUse::MustExist, CatalogAccess::Read, catalog).isOk())
      throw std::runtime_error("cannot open the benchmark catalog");
    indexCount = catalog->counts().totalCount + 1;
  }
};

FullCatalog& full() {
  static FullCatalog c;
  return c;
}

SortOrder orderOf(const benchmark::State& state) {
  return state.range(0) == 0 ? SortOrder::FilenameOrder : SortOrder::VolumeLabelOrder;
}

const BetweenPasses kGoOn = [](int) { return true; };

// What sortCatalog does: read every record's key once, then the Shell sort.
void BM_ShellSort(benchmark::State& state) {
  FullCatalog& c = full();
  std::vector<int16_t> index(10000);
  std::vector<SortKey> keys;
  for (auto _ : state) {
    if (!readSortKeys(*c.catalog, c.indexCount, orderOf(state), keys).isOk())
      state.SkipWithError("read failed");
    shellSortIndex(index, keys, kGoOn);
    benchmark::DoNotOptimize(index.data());
  }
}
BENCHMARK(BM_ShellSort)->Arg(0)->Arg(1)->ArgName("volumeLabelOrder")->Unit(benchmark::kMillisecond);

// The same passes with both records of every comparison read afresh, as the
// sort once read them from the disk; here from the in-memory copy.
std::vector<int16_t> shellSortReadingRecords(const Catalog& catalog, int indexCount, SortOrder order) {
  std::vector<int16_t> index(static_cast<size_t>(indexCount) + 1);
  for (int n = 1; n <= indexCount; ++n) index[static_cast<size_t>(n)] = static_cast<int16_t>(n);
  CatalogRecord a, b;
  int gap = indexCount;
  for (;;) {
    gap /= 2;
    if (gap == 0) break;
    gap |= 1;
    for (int j = 1; j <= indexCount - gap; ++j) {
      for (int i = j; i > 0; i -= gap) {
        int16_t& low = index[static_cast<size_t>(i)];
        int16_t& high = index[static_cast<size_t>(i) + static_cast<size_t>(gap)];
        (void)catalog.read(low, a);
        (void)catalog.read(high, b);
        if (sortKeyOf(a, order) <= sortKeyOf(b, order)) break;
        std::swap(low, high);
      }
    }
  }
  return index;
}

void BM_ShellSortReadingRecordsEachComparison(benchmark::State& state) {
  FullCatalog& c = full();
  for (auto _ : state)
    benchmark::DoNotOptimize(shellSortReadingRecords(*c.catalog, c.indexCount, orderOf(state)));
}
BENCHMARK(BM_ShellSortReadingRecordsEachComparison)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("volumeLabelOrder")
    ->Unit(benchmark::kMillisecond);

// The floor: std::sort over the same 22-byte keys (copied in place before each run, not timed).
void BM_StdSortKeys(benchmark::State& state) {
  FullCatalog& c = full();
  std::vector<SortKey> keys, work;
  if (!readSortKeys(*c.catalog, c.indexCount, orderOf(state), keys).isOk())
    state.SkipWithError("read failed");
  keys.erase(keys.begin());
  for (auto _ : state) {
    state.PauseTiming();
    work = keys;
    state.ResumeTiming();
    std::sort(work.begin(), work.end(), [](const SortKey& x, const SortKey& y) {
      return std::memcmp(x.data(), y.data(), x.size()) < 0;
    });
    benchmark::DoNotOptimize(work.data());
  }
}
BENCHMARK(BM_StdSortKeys)->Arg(0)->Arg(1)->ArgName("volumeLabelOrder")->Unit(benchmark::kMillisecond);

// Once: the three agree (the Shell sorts on the order, std::sort on the keys in that order).
void BM_OrdersAgree(benchmark::State& state) {
  FullCatalog& c = full();
  for (auto _ : state) {
    std::vector<SortKey> keys;
    (void)readSortKeys(*c.catalog, c.indexCount, orderOf(state), keys);
    std::vector<int16_t> index(10000);
    shellSortIndex(index, keys, kGoOn);
    std::vector<int16_t> reading = shellSortReadingRecords(*c.catalog, c.indexCount, orderOf(state));
    if (!std::equal(reading.begin() + 1, reading.end(), index.begin() + 1))
      state.SkipWithError("orders differ");
    std::vector<SortKey> sorted(keys.begin() + 1, keys.end());
    std::sort(sorted.begin(), sorted.end());
    for (int n = 1; n < c.indexCount; ++n)
      if (keys[static_cast<size_t>(index[static_cast<size_t>(n)])] != sorted[static_cast<size_t>(n - 1)])
        state.SkipWithError("keys out of order");
  }
}
BENCHMARK(BM_OrdersAgree)->Arg(0)->Arg(1)->ArgName("volumeLabelOrder")->Iterations(1);

}  // namespace
