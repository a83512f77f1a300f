#include "cli/export_command.h"

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/dat_export.h"
#include "cli/entry_fields.h"
#include "cli/html_export.h"

namespace dk {

namespace {
constexpr std::string_view kName = "export";
}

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
  if (html) {
    std::vector<NumberedRecord> entries;
    const int status =
        readCountedEntries(ctx, kName, name, catalog, entries) ? exitcode::kOk : exitcode::kFailure;
    writeHtmlPage(ctx.out, printableHostText(name.shown), catalog.counts(), entries);
    return status;
  }
  // CSV and JSON: a row for each entry as it is read, the catalog never copied.
  if (format.format() == OutputFormat::Csv) {
    ctx.out.write(csvLine(entryFieldNames()));
    const Status read = forEachCountedEntry(catalog, [&](int number, const CatalogRecord& record) {
      if (!ctx.out.ok()) return false;
      std::vector<std::string> values;
      for (FieldValue& f : entryFields(record, number)) values.push_back(std::move(f.text));
      ctx.out.write(csvLine(values, format.cells()));
      return true;
    });
    return entriesWereRead(ctx, kName, name, read) ? exitcode::kOk : exitcode::kFailure;
  }
  const HeaderCounts& c = catalog.counts();
  ctx.out.write("{" + jsonString("catalog") + ":" + jsonString(printableHostText(name.shown)) + "," +
                jsonString("labelCount") + ":" + std::to_string(c.labelCount) + "," +
                jsonString("filenameCount") + ":" + std::to_string(c.filenameCount) + "," +
                jsonString("totalCount") + ":" + std::to_string(c.totalCount) + "," + jsonString("entries") +
                ":[");
  bool first = true;
  const Status read = forEachCountedEntry(catalog, [&](int number, const CatalogRecord& record) {
    if (!ctx.out.ok()) return false;
    ctx.out.write(std::string(first ? "\n" : ",\n") + jsonObject(entryFields(record, number)));
    first = false;
    return true;
  });
  ctx.out.write(first ? "]}\n" : "\n]}\n");
  return entriesWereRead(ctx, kName, name, read) ? exitcode::kOk : exitcode::kFailure;
}

}  // namespace dk
