#include "cli/dupes_command.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "listing/entry_line.h"
#include "text/text.h"

namespace dk {

namespace {

constexpr std::string_view kName = "dupes";

struct Copy {
  size_t catalog = 0;      // index into the catalogs read
  int number = 0;          // the file's record number
  int disketteRecord = 0;  // its diskette's volume-label record; 0 when none follows it
  std::string label;       // that diskette's label, 11 characters
};

struct Diskette {
  size_t catalog = 0;
  CatalogRecord record;
  int number = 0;
};

std::string labelText(std::string_view label) {
  const std::string t = trimRight(label);
  return t.empty() ? "(no label)" : utf8FromCp437(t);
}

}  // namespace

int runDupes(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{"Files held on more than one diskette, and labels more than one diskette carries.",
               "dirkeep dupes"};
  prepareParser(app);
  std::vector<std::string> given;
  app.add_option("CATALOG", given, "B:XYZ or paths to DKEEPFIL.XYZ files")->required();
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  std::vector<CatalogName> catalogs;
  std::string problem;
  bool usage = false;
  if (!catalogsToRead(given, 'B', ctx.drives, catalogs, problem, usage))
    return usageProblem(ctx, kName, problem);

  int status = exitcode::kOk;
  std::vector<std::string> shown;
  std::map<std::string, std::vector<Copy>> byIdentity;  // fileIdentity -> its copies
  std::map<std::string, std::vector<Diskette>> byLabel;
  std::map<std::string, CatalogRecord> sample;  // fileIdentity -> one of its records
  for (size_t c = 0; c < catalogs.size(); ++c) {
    if (const int signal = ctx.endSignal(); signal != 0) return 128 + signal;
    shown.push_back(printableHostText(catalogs[c].shown));
    OpenedCatalog opened;
    if (!openForReading(ctx, kName, catalogs[c], opened)) {
      status = exitcode::kFailure;
      continue;
    }
    std::vector<NumberedRecord> entries;
    if (!readCountedEntries(ctx, kName, catalogs[c], *opened.catalog, entries)) status = exitcode::kFailure;
    // From the end: each file record belongs to the volume-label record after it.
    int disketteRecord = 0;
    std::string label(11, ' ');
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      const CatalogRecord& r = it->record;
      if (r.isVolumeLabelRecord()) {
        disketteRecord = it->number;
        label = r.text(field::volumeLabel);
        byLabel[label].push_back({c, r, it->number});
        continue;
      }
      if (r.view(field::fileExt) == "...") continue;  // a subdirectory is no file
      const std::string identity = r.text(field::fileIdentity);
      byIdentity[identity].push_back({c, it->number, disketteRecord, label});
      sample.emplace(identity, r);
    }
  }

  std::string out = "Files on more than one diskette (name, extension, size, date and time equal):\n";
  size_t groups = 0;
  for (auto& [identity, copies] : byIdentity) {
    std::set<std::pair<size_t, int>> diskettes;
    for (const Copy& k : copies) diskettes.insert({k.catalog, k.disketteRecord});
    if (diskettes.size() < 2) continue;
    std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
      return std::tie(a.catalog, a.number) < std::tie(b.catalog, b.number);
    });
    const CatalogRecord& r = sample.at(identity);
    out += utf8FromCp437(r.text(field::fileName) + "." + r.text(field::fileExt) + " " + sizeColumn(r) + " " +
                         dateColumn(r) + " " + timeColumn(r)) +
           " on " + std::to_string(diskettes.size()) + " diskettes\n";
    for (const Copy& k : copies)
      out += "    " + shown[k.catalog] + "  " + labelText(k.label) + "  record " + std::to_string(k.number) +
             "\n";
    ++groups;
  }
  if (groups == 0) out += "    none\n";
  out += "\nLabels on more than one diskette:\n";
  groups = 0;
  for (auto& [label, diskettes] : byLabel) {
    if (diskettes.size() < 2) continue;
    std::sort(diskettes.begin(), diskettes.end(), [](const Diskette& a, const Diskette& b) {
      return std::tie(a.catalog, a.number) < std::tie(b.catalog, b.number);
    });
    out += labelText(label) + " on " + std::to_string(diskettes.size()) + " diskettes\n";
    for (const Diskette& d : diskettes)
      out += "    " + shown[d.catalog] + "  record " + std::to_string(d.number) + ", " +
             counted(textToNumber(d.record.view(field::dateText)), "file", "files") + "\n";
    ++groups;
  }
  if (groups == 0) out += "    none\n";
  ctx.out.write(out);
  return status;
}

}  // namespace dk
