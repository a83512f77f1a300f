// Any bytes as a catalog file, through the commands that change it in place
// or compact it, each run from the main menu: copy descriptions, mark and
// erase (of the entries of diskette "A"). Each ends back at the menu, and
// - copy descriptions changes nothing but the blank user fields of counted entries;
// - mark changes nothing but the mark flags (blank and "D") of counted entries;
// - erase leaves the file as it was, or a whole catalog whose entries are the
//   old counted entries less some of those marked "D" on diskette "A".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "catalog/catalog_record.h"
#include "catalog_invariants.h"
#include "command_scenarios.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "catalog command fuzz: %s\n", what);
    std::abort();
  }
}

struct Outcome {
  std::string before, after;
  int total = 0;  // the counted entries the file holds, as the command sees them
};

Outcome run(const std::string& bytes, const dk::CommandScenario& s) {
  dk::TestMachine m;
  m.fake.keepLines = false;  // nothing reads them here
  const std::string path = m.driveFolder('B') + "/DKEEPFIL.TST";
  std::ofstream(path, std::ios::binary) << bytes;
  const dk::CommandRun r = dk::runCommand(m, s);
  if (!r.escaped.empty()) std::fprintf(stderr, "%s\n", r.escaped.c_str());
  check(r.escaped.empty(), "something escaped the menu loop");
  if (!r.atMenu) std::fprintf(stderr, "%s\n", m.screenText().c_str());
  check(r.atMenu, "the command did not end at the main menu");
  Outcome o{bytes, dk::readHostFile(path)};
  dk::CatalogRecord header;
  bytes.copy(header.bytes.data(), std::min<size_t>(bytes.size(), 87));
  o.total = std::max(0, static_cast<int>(dk::readHeaderCounts(header).totalCount));
  return o;
}

// Whether byte `at` lies in a counted entry (records 2 .. total + 1).
bool inCountedEntry(size_t at, int total) { return at >= 87 && at < static_cast<size_t>(total + 1) * 87; }

void checkCopyDescriptions(const Outcome& o) {
  check(o.after.size() == o.before.size(), "copy descriptions changed the file's length");
  for (size_t at = 0; at < o.after.size(); ++at) {
    if (o.after[at] == o.before[at]) continue;
    const size_t inRecord = at % 87;
    check(inCountedEntry(at, o.total) && inRecord >= 40 && inRecord < 86,
          "copy descriptions changed more than the user fields of counted entries");
    const std::string_view old = std::string_view(o.before).substr(at - inRecord + 40, 46);
    check(old.find_first_not_of(' ') == std::string_view::npos, "copy descriptions overwrote typed fields");
  }
}

void checkMark(const Outcome& o) {
  check(o.after.size() == o.before.size(), "mark changed the file's length");
  for (size_t at = 0; at < o.after.size(); ++at) {
    if (o.after[at] == o.before[at]) continue;
    check(inCountedEntry(at, o.total) && at % 87 == 0,
          "mark changed more than the mark flags of counted entries");
    check((o.before[at] == ' ' && o.after[at] == 'D') || (o.before[at] == 'D' && o.after[at] == ' '),
          "mark wrote a mark flag other than blank and D");
  }
}

void checkErase(const Outcome& o) {
  if (o.after == o.before) return;
  const dk::CatalogCheck now = dk::checkCatalog(o.after);
  if (!now.ok()) std::fprintf(stderr, "%s\n", now.problem.c_str());
  check(now.ok(), "erase left a catalog that breaks an invariant");
  // The survivors, in their order, are old counted entries; only marked entries of "A" went.
  size_t at = 87;
  const size_t end = std::min(o.before.size(), static_cast<size_t>(o.total + 1) * 87);
  for (const std::string& e : now.entries) {
    while (at + 87 <= end && std::string_view(o.before).substr(at, 87) != e) {
      const std::string_view gone = std::string_view(o.before).substr(at, 87);
      check(gone[0] == 'D' && gone.substr(29, 11) == "A          ",
            "erase lost an entry it was not asked to");
      at += 87;
    }
    check(at + 87 <= end, "erase kept an entry the old catalog did not count");
    at += 87;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  checkCopyDescriptions(run(bytes, dk::copyDescriptionsScenario("C", "tst")));
  checkMark(run(bytes, dk::markOrEraseScenario("M", 'M', "tst", {"a"})));
  checkErase(run(bytes, dk::markOrEraseScenario("E", 'E', "tst", {"a"})));
  return 0;
}
