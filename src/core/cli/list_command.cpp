#include "cli/list_command.h"

#include <algorithm>

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "listing/filename_listing.h"
#include "listing/listing.h"
#include "listing/volume_label_listing.h"
#include "sort/shell_sort.h"

namespace dk {

namespace {

constexpr std::string_view kName = "list";

struct OutputGone {};

// Reads through the sorted index; stops when the user asked the program to
// end or standard output has gone; lines for the screen go to standard error.
class IndexHost : public ListingHost {
 public:
  IndexHost(CliContext& ctx, const Catalog& catalog, const std::vector<int16_t>& index)
      : ctx_(ctx), catalog_(catalog), index_(index) {}
  ListedRecord recordAt(int position) override {
    ListedRecord listed;
    listed.number = position >= 1 && position < static_cast<int>(index_.size())
                        ? index_[static_cast<size_t>(position)]
                        : 0;
    if (listed.number < 1) return ListedRecord{};
    if (Status s = catalog_.read(listed.number, listed.record); !s.isOk()) {
      if (failure.isOk()) failure = s;
      return ListedRecord{};
    }
    return listed;
  }
  bool keepGoing() override { return ctx_.out.ok() && ctx_.endSignal() == 0; }
  void screenLine(std::string_view text) override {
    ctx_.err.write("dirkeep list: " + utf8FromCp437(trimRight(text)) + "\n");
  }
  void showStatus() override {}
  [[noreturn]] void outputFailed(const Status&) override { throw OutputGone{}; }

  Status failure;  // the first read that failed

 private:
  CliContext& ctx_;
  const Catalog& catalog_;
  const std::vector<int16_t>& index_;
};

// The listing's lines as the chosen output: text lines, or the entries of
// the entry lines as CSV or JSON rows.
class CliListingSink : public ListingSink {
 public:
  CliListingSink(TextOutput& out, const FormatFlags& flags)
      : out_(out), entries_(out, flags.format(), {}, flags.cells()), format_(flags.format()) {}
  LineForm form() const override { return LineForm::Paper; }
  bool begin() override {
    entries_.begin();
    return out_.ok();
  }
  bool write(const ListingLine& line) override {
    if (line.kind == LineKind::PageHeading) return out_.ok();
    if (format_ == OutputFormat::Text) {
      entries_.textOnly(utf8ViewOfCp437(line.text, converted_));
    } else if (line.kind == LineKind::Entry) {
      for (const ListedRecord& r : line.records) entries_.entry(r.record, r.number, "");
    }
    return out_.ok();
  }
  bool pageBreak() override { return out_.ok(); }
  bool finish() override {
    entries_.end();
    return out_.ok();
  }
  void close() override {}

 private:
  TextOutput& out_;
  EntryOutput entries_;
  OutputFormat format_;
  std::string converted_;  // a line's UTF-8, when it is not plain ASCII
};

}  // namespace

int runList(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{"The catalog in the order the interactive listings show it.", "dirkeep list"};
  prepareParser(app);
  std::string given;
  std::string by = "name";
  FormatFlags format;
  app.add_option("CATALOG", given, "B:XYZ or a path to a DKEEPFIL.XYZ file")->required();
  app.add_option("--by", by, "name: the files by file name (menu key F); label: diskette by diskette (V)")
      ->check(CLI::IsMember({"name", "label"}))
      ->capture_default_str();
  addFormatFlags(app, format);
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  CatalogName name;
  std::string problem;
  if (!parseCatalogName(given, name, problem)) return usageProblem(ctx, kName, problem);
  OpenedCatalog opened;
  if (!openForReading(ctx, kName, name, opened)) return exitcode::kFailure;
  const Catalog& catalog = *opened.catalog;
  const HeaderCounts counts = catalog.counts();
  if (counts.totalCount > kMaxTotalCount) {
    reportProblem(ctx, kName,
                  printableHostText(name.shown) + ": more than " + std::to_string(kMaxTotalCount) +
                      " entries, more than a sort can hold");
    return exitcode::kFailure;
  }

  const SortOrder order = by == "label" ? SortOrder::VolumeLabelOrder : SortOrder::FilenameOrder;
  const int indexCount = std::max(0, static_cast<int>(counts.totalCount)) + 1;
  std::vector<SortKey> keys;
  if (const Status s = readSortKeys(catalog, indexCount, order, keys); !s.isOk()) {
    reportProblem(ctx, kName, describeFailure(s, printableHostText(name.shown)));
    return exitcode::kFailure;
  }
  std::vector<int16_t> index(keys.size() + 1, 0);
  shellSortIndex(index, keys, [](int) { return true; });

  IndexHost host(ctx, catalog, index);
  CliListingSink sink(ctx.out, format);
  ListingState state;
  Listing l{host, sink, state, counts, name.shown};
  try {
    sink.begin();
    if (order == SortOrder::VolumeLabelOrder)
      volumeLabelListing(l);
    else
      fileNameListing(l);
    if (format.format() == OutputFormat::Text) writeTotals(l);
    sink.finish();
  } catch (const OutputGone&) {
    // standard output has gone: runSubcommand says how
  }
  if (const int signal = ctx.endSignal(); signal != 0) return 128 + signal;
  if (!host.failure.isOk()) {
    reportProblem(ctx, kName, describeFailure(host.failure, printableHostText(name.shown)));
    return exitcode::kFailure;
  }
  return exitcode::kOk;
}

}  // namespace dk
