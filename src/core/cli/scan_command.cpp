#include "cli/scan_command.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>

#include "cli/catalog_argument.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/diskette_match.h"
#include "cli/image_reading.h"
#include "cli/scan_support.h"
#include "cli/scan_update.h"

namespace dk {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kName = "scan";
// Diskettes read within this time of the first one of a group are committed
// with it: a group costs two syncs, whatever it holds. The records waiting
// are written from where they wait, without a copy, and never pass what one
// catalog can hold.
constexpr auto kGroupWindow = std::chrono::milliseconds(200);

class Scan {
 public:
  Scan(CliContext& ctx, Catalog& catalog, std::string shown, const ScanOptions& options, size_t images)
      : ctx_(ctx),
        catalog_(catalog),
        shown_(std::move(shown)),
        options_(options),
        progress_(ctx.out, images),
        known_(options.again ? std::vector<NumberedRecord>{} : countedEntries(catalog)) {}

  // Reads and catalogues the images in order; the exit status.
  int run(const std::vector<std::string>& images) {
    ImageSteps steps;
    steps.labelFromName = options_.labelFromName;
    steps.catalogue = [this](const std::string& image, const ImageRead& read) {
      return catalogue(image, read);
    };
    steps.afterEach = [this] {
      return pending_.empty() || Clock::now() - groupStart_ < kGroupWindow || commit();
    };
    steps.commit = [this] { return commit(); };
    steps.full = [this] {
      return catalogFull(catalog_.counts().totalCount + static_cast<long>(pending_.size()));
    };
    steps.fullProblem = [this](size_t notRead) {
      return fullProblem(shown_, catalog_.counts().totalCount + static_cast<long>(pending_.size()), notRead);
    };
    int status = scanImages(ctx_, images, steps, progress_, tally_);
    summary();
    if (status == exitcode::kOk && tally_.failed > 0) status = exitcode::kFailure;
    return status;
  }

 private:
  struct Read {
    std::string line;  // what standard output says of it once committed
    size_t entries = 0;
  };

  // One diskette read. False when the scan must stop (the catalog's limit).
  bool catalogue(const std::string& image, const ImageRead& read) {
    // A diskette already there is skipped even when it would not fit.
    std::optional<size_t> same;
    if (!options_.again && (same = known_.findSame(read.diskette, read.ownLabel))) {
      ++tally_.already;
      if (!progress_.showsBar())
        ctx_.out.write(alreadyLine(image, read, shown_, known_.lastRecordOf(*same)) + "\n");
      return true;
    }
    const long total = catalog_.counts().totalCount + static_cast<long>(pending_.size());
    if (!roomFor(total, read.diskette.records.size())) {
      reportImageProblem(ctx_, progress_, image, limitProblem(shown_));
      return false;
    }
    if (!options_.again) known_.append(read.diskette);
    if (pending_.empty()) {
      groupStart_ = Clock::now();
      pending_.reserve(kMaxTotalCount);  // address space only, until the records come
    }
    pending_.insert(pending_.end(), read.diskette.records.begin(), read.diskette.records.end());
    reads_.push_back({describeRead(image, read) + "\n", read.diskette.records.size()});
    return true;
  }

  // Writes the group: records, sync, header, sync. False when the catalog
  // could not be written (reported; those diskettes are not catalogued).
  bool commit() {
    if (pending_.empty()) return true;
    const Status s = catalog_.appendEntries(pending_);
    if (!s.isOk()) {
      progress_.clear();
      reportProblem(ctx_, kName,
                    describeFailure(s, shown_) + " - the last " + std::to_string(reads_.size()) +
                        " diskettes read were not catalogued");
      tally_.notRead += reads_.size();
      pending_.clear();
      reads_.clear();
      return false;
    }
    if (s.hasWarning()) {
      progress_.clear();
      reportProblem(ctx_, kName, "warning: " + printableHostText(s.warning()));
    }
    for (const Read& r : reads_) {
      if (!progress_.showsBar()) ctx_.out.write(r.line);
      ++tally_.catalogued;
      tally_.entriesAdded += r.entries;
    }
    ctx_.out.flush();
    pending_.clear();
    reads_.clear();
    return true;
  }

  void summary() {
    ctx_.out.write(cataloguedLines(tally_, shown_, catalog_.counts()));
    ctx_.out.flush();
  }

  CliContext& ctx_;
  Catalog& catalog_;
  std::string shown_;
  ScanOptions options_;
  ScanProgress progress_;
  ScanTally tally_;
  CatalogDiskettes known_;  // the catalog's diskettes and those read so far (not with --again)
  std::vector<CatalogRecord> pending_;
  std::vector<Read> reads_;
  Clock::time_point groupStart_{};
};

}  // namespace

int runScan(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{
      "Append diskette images to a catalog, as the R command reads diskettes. A diskette already in "
      "the catalog (the same label and files) is skipped.",
      "dirkeep scan"};
  prepareParser(app);
  std::string catalogArg;
  std::vector<std::string> given;
  ScanOptions options;
  app.add_option("CATALOG", catalogArg, "B:XYZ (drive B, DKEEPFIL.XYZ) or a path to a DKEEPFIL.XYZ file")
      ->required();
  app.add_option("IMAGE", given,
                 "Diskette images (raw, ImageDisk, TeleDisk, CopyQM), archives of them (.zip .7z .tar .gz), "
                 "folders of both (taken in name order), or a drive letter such as A: for the "
                 "image or stack --drive gives it")
      ->required();
  app.add_flag("--label-from-name", options.labelFromName,
               "A diskette without a volume label gets the image's file name as its label");
  CLI::Option* again =
      app.add_flag("--again", options.again,
                   "Catalogue a diskette that is already in the catalog (the same label and files) anyway");
  CLI::Option* update = app.add_flag(
      "--update", options.update,
      "A diskette whose label is on one diskette in the catalog replaces that diskette's entries where "
      "they stand, each file still on it keeping its mark and descriptions; others are appended");
  again->excludes(update);
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;

  CatalogName name;
  std::string problem;
  if (!parseCatalogName(catalogArg, name, problem)) return usageProblem(ctx, kName, problem);
  // A path names a folder that is there: a typing mistake makes no folders.
  // (A drive's own default folder is made when first used, as everywhere.)
  if (std::error_code ec; !name.folder.empty() && !fs::is_directory(name.folder, ec)) {
    reportProblem(ctx, kName,
                  printableHostText(name.shown) + ": no such folder " + printableHostText(name.folder));
    return exitcode::kFailure;
  }
  OpenedCatalog opened;
  Status s = openNamedCatalog(name, ctx.drives, CatalogUse::CreateIfMissing, CatalogAccess::Write, opened,
                              ctx.filesFor());
  if (s.isOk()) s = opened.catalog->checkAppendable();
  if (!s.isOk()) {
    reportProblem(ctx, kName, describeFailure(s, name.shown));
    return exitcode::kFailure;
  }
  std::vector<std::string> emptyFolders;
  const std::vector<std::string> images = expandImages(given, ctx.drives, emptyFolders);
  for (const std::string& folder : emptyFolders)
    reportProblem(ctx, kName, printableHostText(folder) + noImagesIn(folder));
  int status = exitcode::kOk;
  if (options.update) {
    status = runScanUpdate(ctx, *opened.catalog, name.shown, options, images);
  } else {
    Scan scan(ctx, *opened.catalog, name.shown, options, images.size());
    status = scan.run(images);
  }
  return status == exitcode::kOk && !emptyFolders.empty() ? exitcode::kFailure : status;
}

}  // namespace dk
