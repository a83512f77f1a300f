#include "cli/export_command.h"

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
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
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  if (format.format() == OutputFormat::Text && !html)
    return usageProblem(ctx, kName, "--csv, --csv-raw, --json or --html is required");
  CatalogName name;
  std::string problem;
  if (!parseCatalogName(given, name, problem)) return usageProblem(ctx, kName, problem);
  OpenedCatalog opened;
  if (!openForReading(ctx, kName, name, opened)) return exitcode::kFailure;

  std::vector<NumberedRecord> entries;
  const int status =
      readCountedEntries(ctx, kName, name, *opened.catalog, entries) ? exitcode::kOk : exitcode::kFailure;
  if (html) {
    writeHtmlPage(ctx.out, printableHostText(name.shown), opened.catalog->counts(), entries);
    return status;
  }
  if (format.format() == OutputFormat::Csv) {
    ctx.out.write(csvLine(entryFieldNames()));
    for (const NumberedRecord& e : entries) {
      if (!ctx.out.ok()) break;
      std::vector<std::string> values;
      for (FieldValue& f : entryFields(e.record, e.number)) values.push_back(std::move(f.text));
      ctx.out.write(csvLine(values, format.cells()));
    }
    return status;
  }
  const HeaderCounts& c = opened.catalog->counts();
  ctx.out.write("{" + jsonString("catalog") + ":" + jsonString(printableHostText(name.shown)) + "," +
                jsonString("labelCount") + ":" + std::to_string(c.labelCount) + "," +
                jsonString("filenameCount") + ":" + std::to_string(c.filenameCount) + "," +
                jsonString("totalCount") + ":" + std::to_string(c.totalCount) + "," + jsonString("entries") +
                ":[");
  bool first = true;
  for (const NumberedRecord& e : entries) {
    if (!ctx.out.ok()) break;
    ctx.out.write(std::string(first ? "\n" : ",\n") + jsonObject(entryFields(e.record, e.number)));
    first = false;
  }
  ctx.out.write(first ? "]}\n" : "\n]}\n");
  return status;
}

}  // namespace dk
