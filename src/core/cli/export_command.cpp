#include "cli/export_command.h"

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/entry_fields.h"

namespace dk {

namespace {
constexpr std::string_view kName = "export";
}

int runExport(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{"Every entry of a catalog with every field, as CSV or JSON.", "dirkeep export"};
  prepareParser(app);
  std::string given;
  FormatFlags format;
  app.add_option("CATALOG", given, "B:XYZ or a path to a DKEEPFIL.XYZ file")->required();
  addFormatFlags(app, format);
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  if (format.format() == OutputFormat::Text) return usageProblem(ctx, kName, "--csv or --json is required");
  CatalogName name;
  std::string problem;
  if (!parseCatalogName(given, name, problem)) return usageProblem(ctx, kName, problem);
  OpenedCatalog opened;
  if (!openForReading(ctx, kName, name, opened)) return exitcode::kFailure;

  std::vector<NumberedRecord> entries;
  const int status =
      readCountedEntries(ctx, kName, name, *opened.catalog, entries) ? exitcode::kOk : exitcode::kFailure;
  if (format.csv) {
    ctx.out.write(csvLine(entryFieldNames()));
    for (const NumberedRecord& e : entries) {
      if (!ctx.out.ok()) break;
      std::vector<std::string> values;
      for (FieldValue& f : entryFields(e.record, e.number)) values.push_back(std::move(f.text));
      ctx.out.write(csvLine(values));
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
