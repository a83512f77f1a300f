#include "cli/scan_command.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "cli/catalog_argument.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/diskette_match.h"
#include "cli/image_pile.h"
#include "cli/image_reading.h"
#include "cli/scan_index.h"
#include "cli/scan_loop.h"
#include "cli/scan_support.h"
#include "cli/scan_update.h"

namespace dk {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kName = "scan";
// Diskettes read within this time of the first one of a group are committed
// with it: a group costs three syncs, whatever it holds. The records waiting
// are written from where they wait, without a copy, and never pass what one
// catalog can hold.
constexpr auto kGroupWindow = std::chrono::milliseconds(200);

// Appends in groups: the records of the diskettes read within kGroupWindow
// of the first one of a group are written and synced, then the header.
class AppendWay : public ScanWay {
 public:
  AppendWay(const Catalog& catalog, bool again, ScanIndex& index)
      : again_(again),
        known_(again ? std::vector<NumberedRecord>{} : countedEntries(catalog)),
        index_(index) {}

  bool take(ScanRun& run, const std::string& image, ImageRead& read) override {
    // A diskette already there is skipped even when it would not fit.
    if (std::optional<size_t> same; !again_ && (same = known_.findSame(read.diskette, read.ownLabel))) {
      run.already(image, read, known_.lastRecordOf(*same));
      return true;
    }
    if (!roomFor(total(run), read.diskette.records.size())) {
      run.imageProblem(image, limitProblem(run.shown()));
      return false;
    }
    if (pending_.empty()) {
      groupStart_ = Clock::now();
      pending_.reserve(kMaxTotalCount);  // address space only, until the records come
    }
    pending_.insert(pending_.end(), read.diskette.records.begin(), read.diskette.records.end());
    reads_.push_back({run.holdLine(), describeRead(image, read), read.diskette.records.size()});
    // What is kept of the read is taken from it, not copied.
    trees_.push_back(std::move(read.tree));
    if (!again_) known_.append(std::move(read.diskette));
    return true;
  }

  bool full(ScanRun& run) const override { return catalogFull(total(run)); }
  std::string fullProblem(ScanRun& run, size_t notRead) const override {
    return dk::fullProblem(run.shown(), total(run), notRead);
  }

  bool writeDue() const override { return !pending_.empty() && Clock::now() - groupStart_ >= kGroupWindow; }
  // And sooner once many lines wait behind the group (kMostLinesHeld).
  bool writesInGroups() const override { return true; }
  size_t waiting() const override { return reads_.size(); }
  // The group's trees into the deep index, then the group
  // (Catalog::appendEntries): records, first entry, header, each synced.
  Status write(Catalog& catalog) override {
    index_.beforeAppend(pending_, trees_);
    return catalog.appendEntries(pending_);
  }
  std::string notWrittenNote(size_t diskettes) const override {
    return " - the last " + notCatalogued(diskettes);
  }
  void written(ScanRun& run) override {
    for (const Read& r : reads_) {
      run.tellLine(r.place, r.line);
      ++run.tally().catalogued;
      run.tally().entriesAdded += r.entries;
    }
  }
  void forget() override {
    pending_.clear();
    reads_.clear();
    trees_.clear();
  }

 private:
  // The entries in the catalog and waiting to be written.
  long total(ScanRun& run) const {
    return run.catalog().counts().totalCount + static_cast<long>(pending_.size());
  }

  struct Read {
    size_t place;      // of its line
    std::string line;  // what standard output says of it once written
    size_t entries = 0;
  };

  bool again_;
  CatalogDiskettes known_;  // the catalog's diskettes and those read so far (not with --again)
  std::vector<CatalogRecord> pending_;
  std::vector<Read> reads_;
  std::vector<IndexedDiskette> trees_;  // of the diskettes waiting, in order
  ScanIndex& index_;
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
  app.add_flag("--hash", options.hash,
               "Read every file at any depth through its clusters and keep its CRC32, MD5 and SHA-1, and "
               "those of each image (find --hash, tree --hash); a file that cannot be read is named and "
               "the scan goes on");
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;

  CatalogName name;
  std::string problem;
  if (!parseCatalogName(catalogArg, name, problem)) return usageProblem(ctx, kName, problem);
  // A path names a folder that is there: a typing mistake makes no folders.
  // (A drive's own default folder is made when first used, as everywhere.)
  if (HostFileInfo folder;
      !name.folder.empty() && !(ctx.hostFiles().stat(name.folder, folder) == 0 && folder.isDirectory())) {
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
  const ImagePile images(given, ctx.drives, ctx.hostFiles(), emptyFolders);
  for (const std::string& line : emptyFolders) reportProblem(ctx, kName, line);
  int status = exitcode::kOk;
  if (options.update) {
    status = runScanUpdate(ctx, *opened.catalog, *opened.files, name.shown, options, images);
  } else {
    ScanIndex index(ctx, *opened.catalog, *opened.files, name.shown);
    AppendWay way(*opened.catalog, options.again, index);
    status = runScanLoop(ctx, *opened.catalog, name.shown, options, images, way);
  }
  return status == exitcode::kOk && !emptyFolders.empty() ? exitcode::kFailure : status;
}

}  // namespace dk
