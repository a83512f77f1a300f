#include "cli/catalog_reading.h"

#include <algorithm>

#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "platform/dos_files.h"

namespace dk {

int lastCountedEntry(const Catalog& catalog) {
  return std::min(catalog.counts().totalCount + 1, catalog.recordCount());
}

namespace {

// The counted entries into `out`, whose room is kept from one catalog to the next.
Status readEntriesInto(const Catalog& catalog, std::vector<NumberedRecord>& out) {
  out.clear();
  out.reserve(static_cast<size_t>(std::max(0, lastCountedEntry(catalog) - 1)));
  return forEachCountedEntry(catalog, [&](int number, const CatalogRecord& record) {
    out.push_back({number, record});
    return true;
  });
}

}  // namespace

std::vector<NumberedRecord> countedEntries(const Catalog& catalog, Status& status) {
  std::vector<NumberedRecord> out;
  status = readEntriesInto(catalog, out);
  return out;
}

std::vector<NumberedRecord> countedEntries(const Catalog& catalog) {
  Status ignored;
  return countedEntries(catalog, ignored);
}

bool readCountedEntries(CliContext& ctx, std::string_view command, const CatalogName& name,
                        const Catalog& catalog, std::vector<NumberedRecord>& out) {
  return entriesWereRead(ctx, command, name, readEntriesInto(catalog, out));
}

bool entriesWereRead(CliContext& ctx, std::string_view command, const CatalogName& name, const Status& read) {
  if (read.isOk()) return true;
  reportProblem(ctx, command, describeFailure(read, printableHostText(name.shown)));
  return false;
}

bool catalogsToRead(const std::vector<std::string>& given, char drive, const DriveMap& drives,
                    std::vector<CatalogName>& out, std::string& problem, bool& usage) {
  out.clear();
  usage = true;
  for (const std::string& arg : given) {
    CatalogName name;
    if (!parseCatalogName(arg, name, problem)) return false;
    out.push_back(name);
  }
  if (!given.empty()) return true;
  usage = false;
  const DosFiles files(drives);
  for (const std::string& dosName : files.listNames(drive)) {
    if (!dosName.starts_with("DKEEPFIL.")) continue;
    CatalogName name;
    std::string ignored;
    if (parseCatalogName(std::string(1, drive) + ":" + dosName, name, ignored)) out.push_back(name);
  }
  if (out.empty()) {
    problem = "no catalogs DKEEPFIL.* on drive " + std::string(1, drive) + " (" +
              printableHostText(drives.pathFor(drive)) + ")";
    return false;
  }
  return true;
}

bool openForReading(CliContext& ctx, std::string_view command, const CatalogName& name, OpenedCatalog& out) {
  Status s =
      openNamedCatalog(name, ctx.drives, CatalogUse::MustExist, CatalogAccess::Read, out, ctx.filesFor());
  // The check the writing commands make: a header that counts records the
  // file does not hold would have its end record and whatever follows read
  // as entries.
  if (s.isOk()) s = out.catalog->checkAppendable();
  if (s.isOk()) return true;
  const std::string shown = printableHostText(name.shown);
  reportProblem(ctx, command,
                s.code() == Status::Code::CountsDisagree
                    ? shown + ": the header counts do not agree with the records - catalog not read"
                    : describeFailure(s, shown));
  out = OpenedCatalog{};
  return false;
}

}  // namespace dk
