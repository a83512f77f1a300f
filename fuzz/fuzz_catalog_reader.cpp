// Any bytes as a catalog file, through everything that reads catalogs: the
// catalog opens (or is refused) without harm; where it may be extended, one
// appended diskette keeps the old counted entries, goes behind them, and
// leaves a header counting exactly them and it, followed by the end record;
// the sort puts every record number of the index in once, in both orders;
// the listings by file name and by volume label, on the screen and on the
// printer one and three wide, end back at the menu and leave the file as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/catalog_file.h"
#include "catalog_invariants.h"
#include "command_scenarios.h"
#include "frame/console.h"
#include "frame/control.h"
#include "menu/startup.h"
#include "platform/dos_files.h"
#include "sort/sort_index.h"
#include "test_machine.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "catalog fuzz: %s\n", what);
    std::abort();
  }
}

std::string record(const dk::CatalogRecord& r) { return std::string(r.bytes.data(), r.bytes.size()); }

// One diskette appended where the catalog may be extended.
void appendOne(dk::TestMachine& m, const std::string& path) {
  std::unique_ptr<dk::Catalog> c;
  if (!dk::Catalog::open(m.files, 'B', "TST", dk::CatalogUse::MustExist, dk::CatalogAccess::Write, c).isOk())
    return;
  const std::string before = dk::readHostFile(path);
  const int total = c->counts().totalCount;
  if (!c->checkAppendable().isOk()) {
    check(!c->appendDiskette({}, dk::volumeLabelRecord(0, 0, "X")).isOk(), "appended to a refused catalog");
    check(dk::readHostFile(path) == before, "a refused catalog changed");
    return;
  }
  const dk::HeaderCounts old = before.empty() ? dk::HeaderCounts{} : c->counts();
  const std::vector<dk::CatalogRecord> files = {dk::fileRecord("NEW", "A", 1, 0, 0, "NEW"),
                                                dk::fileRecord("NEW", "B", 2, 0, 0, "NEW")};
  const dk::CatalogRecord label = dk::volumeLabelRecord(2, 3, "NEW");
  const dk::Status s = c->appendDiskette(files, label);
  if (!s.isOk()) {
    check(s.code() == dk::Status::Code::CatalogFull, "an appendable catalog refused a diskette");
    check(dk::readHostFile(path) == before, "a full catalog changed");
    return;
  }
  c.reset();
  const std::string after = dk::readHostFile(path);
  check(after.size() % 87 == 0, "a partial record after the append");
  const size_t kept = static_cast<size_t>(std::max(total, 0)) * 87;
  if (kept > 0) check(after.compare(87, kept, before, 87, kept) == 0, "a counted entry changed");
  dk::CatalogRecord header;
  after.copy(header.bytes.data(), 87, 0);
  const dk::HeaderCounts now = dk::readHeaderCounts(header);
  check(now.labelCount == old.labelCount + 1 && now.filenameCount == old.filenameCount + 2 &&
            now.totalCount == old.totalCount + 3,
        "the new header does not count the diskette");
  const size_t at = static_cast<size_t>(old.totalCount + 1) * 87;
  check(after.compare(at, size_t{3} * 87, record(files[0]) + record(files[1]) + record(label)) == 0,
        "the diskette is not behind the counted entries");
  check(after.size() >= at + size_t{4} * 87 && after[at + size_t{3} * 87] == '\\',
        "no end record after the diskette");
  std::unique_ptr<dk::Catalog> again;
  check(dk::Catalog::open(m.files, 'B', "TST", dk::CatalogUse::MustExist, dk::CatalogAccess::Write, again)
            .isOk(),
        "the catalog does not open after the append");
  check(again->checkAppendable().isOk(), "the catalog cannot be extended after the append");
}

// The sort in the order of a menu command: every record number once.
void sortFor(dk::TestMachine& m, char key) {
  m.p.frame.menuLetters = dk::menuLettersFor(false);
  m.p.frame.menuChoice = static_cast<int>(m.p.frame.menuLetters.find(key)) + 1;
  m.p.catalog.catalogExt = "TST ";
  bool sorted = false;
  int total = 0;
  try {
    m.run([&] {
      dk::openCatalogFile(m.p, dk::CatalogAccess::Read);
      total = dk::catalogCounts(m.p).totalCount;
      dk::sortCatalog(m.p);
      sorted = true;
    });
  } catch (const dk::ProgramError&) {
    return;  // a catalog that cannot be sorted goes to the common error handler
  }
  dk::closeAllFiles(m.p);
  if (!sorted) return;
  const int n = total + 1;
  std::vector<int16_t> order(m.p.sort.sortIndex.begin() + 1, m.p.sort.sortIndex.begin() + n + 1);
  std::sort(order.begin(), order.end());
  for (int i = 0; i < n; ++i) check(order[static_cast<size_t>(i)] == i + 1, "the sort index lost a record");
}

// A listing from the main menu: back at the menu, the catalog unchanged.
void listing(const std::string& bytes, char key, dk::ListingTo to) {
  dk::TestMachine m;
  m.fake.keepLines = false;  // nothing reads them here
  const std::string path = m.driveFolder('B') + "/DKEEPFIL.TST";
  std::ofstream(path, std::ios::binary) << bytes;
  const dk::CommandRun run = dk::runCommand(m, dk::listingScenario("listing", key, "tst", to));
  if (!run.escaped.empty()) std::fprintf(stderr, "%s\n", run.escaped.c_str());
  check(run.escaped.empty(), "something escaped the menu loop");
  if (!run.atMenu) std::fprintf(stderr, "%s\n", m.screenText().c_str());
  check(run.atMenu, "the listing did not end at the main menu");
  check(dk::readHostFile(path) == bytes, "a listing changed the catalog");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dk::TestMachine m;
  m.fake.keepLines = false;  // nothing reads them here
  const std::string path = m.driveFolder('B') + "/DKEEPFIL.TST";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<long>(size));
  {
    std::unique_ptr<dk::Catalog> c;
    if (dk::Catalog::open(m.files, 'B', "TST", dk::CatalogUse::MustExist, dk::CatalogAccess::Read, c)
            .isOk()) {
      dk::CatalogRecord r;
      for (int n = 1; n <= c->recordCount() + 1; ++n) check(c->read(n, r).isOk(), "a record cannot be read");
      (void)c->checkAppendable();
    }
  }
  sortFor(m, 'F');
  sortFor(m, 'V');
  appendOne(m, path);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  listing(bytes, 'F', dk::ListingTo::PrinterOneWide);
  listing(bytes, 'V', dk::ListingTo::PrinterThreeWide);
  listing(bytes, 'F', dk::ListingTo::Screen);
  return 0;
}
