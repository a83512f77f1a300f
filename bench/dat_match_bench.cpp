// Matching a catalog against a preservation project's DAT: 50,000 games of
// one or two roms each (about 17 MB of Logiqx XML, in a file) against 900
// catalogued images, every other one listed in the DAT. The whole of it (the
// file read and parsed, the index built, every image looked up) and each of
// the three steps alone; and the whole `match` command on a catalog of those
// 900 diskettes with their image digests in its deep index.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli_test_support.h"
#include "dat/dat_matcher.h"
#include "dat/dat_reader.h"
#include "dat/dat_writer.h"
#include "deep_index/deep_index.h"
#include "deep_index/diskette_key.h"
#include "test_machine.h"

namespace {

using namespace dk;

constexpr int kGames = 50000;
constexpr int kImages = 900;

ContentHashes hashesOf(uint32_t n) {
  ContentHashes h;
  uint64_t x = n * 0x9E3779B97F4A7C15u + 1;
  const auto nextByte = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return static_cast<uint8_t>(x);
  };
  h.crc32 = static_cast<uint32_t>(x >> 20);
  Md5Digest md5{};
  for (uint8_t& b : md5) b = nextByte();
  Sha1Digest sha1{};
  for (uint8_t& b : sha1) b = nextByte();
  h.md5 = md5;
  h.sha1 = sha1;
  return h;
}

struct Fixture {
  TempDir dir;
  std::string path = dir.path() + "/project.dat";
  std::vector<CataloguedImage> images;

  Fixture() {
    std::vector<DatGame> games;
    for (uint32_t i = 0; i < kGames; ++i) {
      DatGame& g = games.emplace_back();
      g.name = "Some Program v" + std::to_string(i % 7) + ".0 (1987)(Some Maker)(Disk " + std::to_string(i) +
               " of 3)";
      g.roms.push_back(DatRom{g.name + ".img", 368640u + i % 3 * 368640u, hashesOf(2 * i)});
      if (i % 4 == 0) g.roms.push_back(DatRom{g.name + ".td0", 90000u + i, hashesOf(2 * i + 1)});
    }
    DatHeader h;
    h.name = "IBM PC - Diskettes";
    h.description = "IBM PC - Diskettes (50000)";
    std::ofstream(path, std::ios::binary) << writeLogiqxDat(h, games);
    for (uint32_t i = 0; i < kImages; ++i) {
      const uint32_t n = i % 2 == 0 ? i * 55 : kGames + i;  // the odd ones are in no game
      images.push_back({ImageForm{368640u + n % 3 * 368640u, hashesOf(2 * n)}, {}});
    }
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void check(const MatchSummary& s) {
  if (s.known != kImages / 2 || s.unknown != kImages / 2) throw std::runtime_error("wrong matches");
}

// What `match DAT CATALOG` does past reading the catalog.
void DatMatchWhole(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::vector<Dat> dats{readDatFile(realHostFiles(), f.path).dat};
    const DatIndex index(dats);
    MatchSummary s;
    benchmark::DoNotOptimize(matchImages(index, f.images, s));
    check(s);
  }
}
BENCHMARK(DatMatchWhole)->Unit(benchmark::kMillisecond);

void DatRead(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    const DatReading r = readDatFile(realHostFiles(), f.path);
    if (!r.status.isOk() || r.dat.games.size() != kGames) throw std::runtime_error("unread");
  }
}
BENCHMARK(DatRead)->Unit(benchmark::kMillisecond);

void DatIndexBuild(benchmark::State& state) {
  const std::vector<Dat> dats{readDatFile(realHostFiles(), fixture().path).dat};
  for (auto _ : state) {
    const DatIndex index(dats);
    benchmark::DoNotOptimize(index.romCount());
  }
}
BENCHMARK(DatIndexBuild)->Unit(benchmark::kMillisecond);

void DatMatchImages(benchmark::State& state) {
  Fixture& f = fixture();
  const std::vector<Dat> dats{readDatFile(realHostFiles(), f.path).dat};
  const DatIndex index(dats);
  for (auto _ : state) {
    MatchSummary s;
    benchmark::DoNotOptimize(matchImages(index, f.images, s));
    check(s);
  }
}
BENCHMARK(DatMatchImages)->Unit(benchmark::kMicrosecond);

// A catalog B:TST of the fixture's images, one diskette each, their digests in its deep index.
struct CatalogFixture {
  TempDir dir;
  CatalogFixture() {
    const Fixture& f = fixture();
    const std::string catalog = dir.path() + "/B/DKEEPFIL.TST";
    std::filesystem::create_directories(dir.path() + "/B");
    std::vector<CatalogRecord> entries;
    std::vector<IndexedDiskette> trees;
    for (size_t i = 0; i < f.images.size(); ++i) {
      const std::string label = "DISK" + std::to_string(i);
      entries.push_back(fileRecord("FILE", "TXT", 100, 0, 0, label));
      entries.push_back(volumeLabelRecord(1, 100, label));
      IndexedDiskette& t = trees.emplace_back();
      t.label = label;
      t.sourcePath = "/diskettes/disk" + std::to_string(i) + ".img";
      t.hashed = true;
      const ImageForm& form = f.images[i].stored;
      t.imageDigests = hashing::Digests{form.size, *form.hashes.crc32, *form.hashes.md5, *form.hashes.sha1};
    }
    std::string bytes;
    const auto add = [&bytes](const CatalogRecord& r) { bytes.append(r.bytes.data(), r.bytes.size()); };
    const auto n = static_cast<int16_t>(f.images.size());
    add(headerRecord({n, n, static_cast<int16_t>(2 * n)}));
    for (const CatalogRecord& r : entries) add(r);
    add(endRecord());
    std::ofstream(catalog, std::ios::binary) << bytes;
    const std::vector<DisketteKey> keys = disketteKeys(entries);
    std::vector<std::pair<DisketteKey, IndexedDiskette>> keyed;
    for (size_t i = 0; i < keys.size(); ++i) keyed.emplace_back(keys[i], trees[i]);
    std::unique_ptr<DeepIndex> index;
    if (!DeepIndex::open(realHostFiles(), catalog, true, index).isOk() || !index->addTrees(keyed).isOk())
      throw std::runtime_error("no index");
  }
};

// dirkeep match project.dat B:TST: the DAT read, the catalog and its index read, every diskette looked up and
// said.
void DatMatchCommand(benchmark::State& state) {
  const Fixture& f = fixture();
  static const CatalogFixture c;
  CliRunner cli;
  cli.drives = DriveMap::defaults(c.dir.path());
  for (auto _ : state) {
    const CliRun r = cli.run("match", {f.path, "B:TST"});
    if (r.status != 1 ||
        r.out.find(": 900 diskettes: 450 known (450 by SHA-1), 450 unknown\n") == std::string::npos)
      throw std::runtime_error("wrong matches: " + r.err);
  }
}
BENCHMARK(DatMatchCommand)->Unit(benchmark::kMillisecond);

}  // namespace
