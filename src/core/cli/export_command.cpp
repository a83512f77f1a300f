#include "cli/export_command.h"

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/dat_export.h"
#include "cli/entry_fields.h"
#include "cli/found_rows.h"
#include "cli/html_export.h"
#include "deep_index/catalog_index.h"

namespace dk {

namespace {
constexpr std::string_view kName = "export";

// The trees of the catalog's diskettes; a deep index that cannot be read is
// told, and the catalog's records serve alone.
std::vector<std::optional<IndexedDiskette>> treesOf(CliContext& ctx, const OpenedCatalog& opened) {
  std::vector<DisketteKey> keys;
  std::vector<std::optional<IndexedDiskette>> trees;
  if (Status s = catalogTrees(*opened.catalog, *opened.files, keys, trees); !s.isOk()) {
    reportProblem(ctx, kName, "warning: " + printableHostText(s.toString()) + " - root entries only");
    trees.clear();
  }
  return trees;
}

}  // namespace

int runExport(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{"Every entry of a catalog with every field, as CSV or JSON, or the catalog as a web page.",
               "dirkeep export"};
  prepareParser(app);
  std::string given;
  FormatFlags format;
  app.add_option("CATALOG", given, "B:XYZ or a path to a DKEEPFIL.XYZ file")->required();
  addFormatFlags(app, format);
  bool html = false;
  app.add_flag("--html", html,
               "One self-contained web page: the table of every file under its diskette, with a search box")
      ->excludes("--csv")
      ->excludes("--csv-raw")
      ->excludes("--json");
  bool dat = false;
  app.add_flag("--dat", dat, "A Logiqx XML DAT of the catalogued images and their digests (scan --hash)")
      ->excludes("--csv")
      ->excludes("--csv-raw")
      ->excludes("--json")
      ->excludes("--html");
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  if (format.format() == OutputFormat::Text && !html && !dat)
    return usageProblem(ctx, kName, "--csv, --csv-raw, --json, --html or --dat is required");
  CatalogName name;
  std::string problem;
  if (!parseCatalogName(given, name, problem)) return usageProblem(ctx, kName, problem);
  OpenedCatalog opened;
  if (!openForReading(ctx, kName, name, opened)) return exitcode::kFailure;

  if (dat) return exportDat(ctx, kName, name, opened);
  const Catalog& catalog = *opened.catalog;
  const std::vector<std::optional<IndexedDiskette>> trees = treesOf(ctx, opened);
  const std::string shown = printableHostText(name.shown);
  if (html) {
    std::vector<NumberedRecord> entries;
    const int status =
        readCountedEntries(ctx, kName, name, catalog, entries) ? exitcode::kOk : exitcode::kFailure;
    writeHtmlPage(ctx.out, shown, catalog.counts(), entries, trees);
    return status;
  }
  // CSV and JSON: a row for every entry of every tree, and for each record
  // of the catalog, read one diskette at a time.
  const bool csv = format.format() == OutputFormat::Csv;
  std::vector<std::string> columns = entryFieldNames();
  for (std::string& c : foundColumns()) columns.push_back(std::move(c));
  bool first = true;
  auto write = [&](const CatalogEntry& e) {
    if (!ctx.out.ok()) return;
    std::vector<FieldValue> fields = catalogEntryRow(shown, e, !csv);
    fields.erase(fields.begin());  // the catalog is named once, above the rows
    if (csv) {
      std::vector<std::string> values;
      for (size_t i = 0; i < fields.size() && i < columns.size(); ++i)
        values.push_back(std::move(fields[i].text));
      ctx.out.write(csvLine(values, format.cells()));
      return;
    }
    ctx.out.write(std::string(first ? "\n" : ",\n") + jsonObject(fields));
    first = false;
  };
  if (csv) {
    ctx.out.write(csvLine(columns));
  } else {
    const HeaderCounts& c = catalog.counts();
    ctx.out.write("{" + jsonString("catalog") + ":" + jsonString(shown) + "," + jsonString("labelCount") +
                  ":" + std::to_string(c.labelCount) + "," + jsonString("filenameCount") + ":" +
                  std::to_string(c.filenameCount) + "," + jsonString("totalCount") + ":" +
                  std::to_string(c.totalCount) + "," + jsonString("entries") + ":[");
  }
  std::vector<NumberedRecord> group;  // the file records of the diskette being read
  size_t diskette = 0;
  const Status read = forEachCountedEntry(catalog, [&](int number, const CatalogRecord& record) {
    if (!ctx.out.ok()) return false;
    if (!record.isVolumeLabelRecord()) {
      group.push_back({number, record});
      return true;
    }
    const NumberedRecord label{number, record};
    const IndexedDiskette* tree = diskette < trees.size() && trees[diskette] ? &*trees[diskette] : nullptr;
    forEachDisketteEntry(group, &label, tree, diskette, write);
    group.clear();
    ++diskette;
    return true;
  });
  if (!group.empty()) forEachDisketteEntry(group, nullptr, nullptr, diskette, write);
  if (!csv) ctx.out.write(first ? "]}\n" : "\n]}\n");
  return entriesWereRead(ctx, kName, name, read) ? exitcode::kOk : exitcode::kFailure;
}

}  // namespace dk
