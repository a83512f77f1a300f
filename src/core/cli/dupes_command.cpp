#include "cli/dupes_command.h"

#include <optional>
#include <utility>

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/dupes_groups.h"
#include "deep_index/catalog_index.h"

namespace dk {

namespace {

constexpr std::string_view kName = "dupes";

// The diskettes of one catalog's entries, in order: each run of file records
// with the volume-label record after it; a run at the end without one.
std::vector<DupesDiskette> diskettesOf(size_t catalog, const std::vector<NumberedRecord>& entries) {
  std::vector<DupesDiskette> out;
  DupesDiskette d;
  d.catalog = catalog;
  for (const NumberedRecord& e : entries) {
    if (!e.record.isVolumeLabelRecord()) {
      d.files.push_back(e);
      continue;
    }
    d.labelRecord = e;
    out.push_back(std::move(d));
    d = DupesDiskette{};
    d.catalog = catalog;
  }
  if (!d.files.empty()) out.push_back(std::move(d));
  return out;
}

}  // namespace

int runDupes(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{"Files held on more than one diskette, and labels more than one diskette carries.",
               "dirkeep dupes"};
  prepareParser(app);
  std::vector<std::string> given;
  bool content = false;
  app.add_option("CATALOG", given, "B:XYZ or paths to DKEEPFIL.XYZ files")->required();
  app.add_flag("--content", content,
               "Files of the same size and SHA-1 in more than one place whatever their names, and "
               "diskettes with the same sectors, among the diskettes read with --hash");
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  std::vector<CatalogName> catalogs;
  std::string problem;
  bool usage = false;
  if (!catalogsToRead(given, 'B', ctx.drives, catalogs, problem, usage))
    return usageProblem(ctx, kName, problem);

  int status = exitcode::kOk;
  DupesCatalogs in;
  for (size_t c = 0; c < catalogs.size(); ++c) {
    if (const int signal = ctx.endSignal(); signal != 0) return 128 + signal;
    in.shown.push_back(printableHostText(catalogs[c].shown));
    OpenedCatalog opened;
    if (!openForReading(ctx, kName, catalogs[c], opened)) {
      status = exitcode::kFailure;
      continue;
    }
    std::vector<NumberedRecord> entries;
    if (!readCountedEntries(ctx, kName, catalogs[c], *opened.catalog, entries)) status = exitcode::kFailure;
    std::vector<DupesDiskette> diskettes = diskettesOf(c, entries);
    std::vector<DisketteKey> keys;
    std::vector<std::optional<IndexedDiskette>> trees;
    if (Status s = catalogTrees(*opened.catalog, *opened.files, keys, trees); !s.isOk()) {
      // The catalog stands without its index: its root entries are compared, and why is said.
      reportProblem(ctx, kName, "warning: " + printableHostText(s.toString()) + " - root entries only");
      trees.clear();
    }
    // The trees pair with the diskettes that have a label record, in order, as far as both were read.
    for (size_t d = 0; d < diskettes.size() && d < trees.size(); ++d)
      if (diskettes[d].labelRecord) diskettes[d].tree = std::move(trees[d]);
    for (DupesDiskette& d : diskettes) in.diskettes.push_back(std::move(d));
  }
  ctx.out.write(content ? contentCopies(in) : copiesByName(in) + "\n" + labelCollisions(in));
  return status;
}

}  // namespace dk
