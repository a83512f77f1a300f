#include "cli/list_command.h"

#include <algorithm>
#include <optional>

#include "catalog/catalog_file.h"
#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/found_rows.h"
#include "cli/listed_tree_rows.h"
#include "deep_index/catalog_index.h"
#include "listing/filename_listing.h"
#include "listing/listing.h"
#include "listing/listing_command.h"
#include "listing/printer_sink.h"
#include "listing/volume_label_listing.h"
#include "platform/file_stamp.h"
#include "sort/shell_sort.h"
#include "sort/sort_timing.h"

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
    if (trimRight(text).empty()) return;  // a blank line on the screen tells nothing here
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
// the entry lines as CSV or JSON rows, with every entry of their trees.
class CliListingSink : public ListingSink {
 public:
  CliListingSink(TextOutput& out, const FormatFlags& flags, ListedTreeRows* trees)
      : out_(out),
        entries_(out, flags.format(), {}, flags.cells(), foundColumns()),
        format_(flags.format()),
        trees_(trees) {}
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
      for (const ListedRecord& r : line.records)
        trees_->rowsOf(r.number, r.record, [&](const CatalogEntry& e) { row(e); });
    }
    return out_.ok();
  }
  bool pageBreak() override { return out_.ok(); }
  bool finish() override {
    if (format_ != OutputFormat::Text) trees_->rest([&](const CatalogEntry& e) { row(e); });
    entries_.end();
    return out_.ok();
  }
  void close() override {}

 private:
  void row(const CatalogEntry& e) {
    std::vector<FieldValue> fields = catalogEntryRow("", e, true);
    fields.erase(fields.begin());  // list names no catalog in its rows
    entries_.row(fields, "");
  }

  TextOutput& out_;
  EntryOutput entries_;
  OutputFormat format_;
  ListedTreeRows* trees_;
  std::string converted_;  // a line's UTF-8, when it is not plain ASCII
};

// A printer that keeps what it is sent: the listing's printer bytes, drawn
// into the PDF once the listing is whole.
class KeptPrinter : public Printer {
 public:
  Status open() override { return Status::ok(); }
  Status write(std::string_view bytes) override {
    printed.append(bytes);
    return Status::ok();
  }
  Status close() override { return Status::ok(); }

  std::string printed;
};

// The catalog's name as the heading of a printed page shows it: the catalog
// drive, "DKEEPFIL." and the extension in four places ("B:DKEEPFIL.ABC ").
// A catalog given by its path has no drive: its file name stands in the same
// width, so the title keeps its column.
std::string headingName(const CatalogName& name) {
  if (name.folder.empty()) return catalogFileNameFor(std::string(1, name.drive), fitLeft(name.ext, 4));
  return fitLeft(catalogDosName(name.ext), 16);
}

struct PdfOptions {
  std::string file;  // "" when no PDF is asked for
  int wide = 1;      // 1 or 3 entries a line
  bool elite = false;
};

// The listing as the printer gets it from menu key F or V with the start-up
// answers and the listing questions given by `pdf`: the mode code, page
// headings and 60-line pages, the totals, a skip to the top of the next
// page and the printer reset. Drawn into pdf.file; nothing is drawn when the
// listing stops early.
int printToPdf(CliContext& ctx, const PdfOptions& pdf, const CatalogName& name, IndexHost& host,
               const HeaderCounts& counts, SortOrder order) {
  KeptPrinter kept;
  PrinterSink sink(kept, pdf.wide == 1 && pdf.elite ? PrintMode::Elite : PrintMode::Condensed);
  ListingState state;
  state.toPrinter = true;
  state.threeWide = pdf.wide == 3;
  const LocalTime now = ctx.localTime != nullptr ? ctx.localTime() : LocalTime{};
  state.listingDate = listingDateText(now);
  state.listingTime = timeOfDayText(now);
  Listing l{host, sink, state, counts, headingName(name)};
  sink.begin();
  pageHeading(l);
  if (order == SortOrder::VolumeLabelOrder)
    volumeLabelListing(l);
  else
    fileNameListing(l);
  writeTotals(l);
  sink.pageBreak();
  sink.finish();
  if (const int signal = ctx.endSignal(); signal != 0) return 128 + signal;
  if (!host.failure.isOk()) {
    reportProblem(ctx, kName, describeFailure(host.failure, printableHostText(name.shown)));
    return exitcode::kFailure;
  }
  const Status drawn = ctx.drawPdf ? ctx.drawPdf(kept.printed, pdf.file)
                                   : Status::fileFailure(FileError::None, "this program cannot draw PDFs");
  if (!drawn.isOk()) {
    reportProblem(ctx, kName, printableHostText(drawn.toString()));
    return exitcode::kFailure;
  }
  return exitcode::kOk;
}

// Whether `pdfFile` is the catalog's own file: drawing it would replace the catalog.
bool isTheCatalog(const std::string& pdfFile, const CatalogName& name, DosFiles& files) {
  FileError error = FileError::None;
  const std::string catalog = files.hostPathFor(name.drive, catalogDosName(name.ext), error, false);
  if (catalog.empty()) return false;
  const FileStamp target = fileStampOf(pdfFile), held = fileStampOf(catalog);
  return target.present && held.present && target.device == held.device && target.inode == held.inode;
}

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
  PdfOptions pdf;
  CLI::Option* pdfOption =
      app.add_option("--pdf", pdf.file,
                     "The listing as the printer prints it (page headings, 60-line pages), drawn as a PDF "
                     "of the printed paper into FILE.pdf (replaced), in place of the text on standard output")
          ->type_name("FILE.pdf");
  app.add_option("--wide", pdf.wide, "With --pdf: 1 or 3 entries a line, as the listing's printer question")
      ->check(CLI::IsMember({1, 3}))
      ->needs(pdfOption)
      ->capture_default_str();
  app.add_flag("--elite", pdf.elite,
               "With --pdf, one wide: at 12 characters an inch, for a printer with elite spacing "
               "(otherwise condensed)")
      ->needs(pdfOption);
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  CatalogName name;
  std::string problem;
  if (!parseCatalogName(given, name, problem)) return usageProblem(ctx, kName, problem);
  if (pdfOption->count() > 0 && format.format() != OutputFormat::Text)
    return usageProblem(ctx, kName, "--pdf draws the printed listing: it takes no --csv or --json");
  if (pdfOption->count() > 0 && pdf.file.empty()) return usageProblem(ctx, kName, "--pdf needs a file name");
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
  if (!pdf.file.empty()) {
    if (isTheCatalog(pdf.file, name, *opened.files))
      return usageProblem(ctx, kName,
                          printableHostText(pdf.file) + " is the catalog itself: no PDF drawn over it");
    return printToPdf(ctx, pdf, name, host, counts, order);
  }
  std::vector<NumberedRecord> entries;
  std::vector<std::optional<IndexedDiskette>> trees;
  if (format.format() != OutputFormat::Text) {
    if (!readCountedEntries(ctx, kName, name, catalog, entries)) return exitcode::kFailure;
    std::vector<DisketteKey> treeKeys;
    if (Status s = catalogTrees(catalog, *opened.files, treeKeys, trees); !s.isOk()) {
      reportProblem(ctx, kName, "warning: " + printableHostText(s.toString()) + " - root entries only");
      trees.clear();
    }
  }
  ListedTreeRows treeRows(entries, trees, order);
  CliListingSink sink(ctx.out, format, &treeRows);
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
