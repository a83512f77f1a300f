#include "cli/scan_update.h"

#include <algorithm>

#include "cli/catalog_argument.h"
#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/diskette_match.h"
#include "cli/image_reading.h"
#include "text/text.h"

namespace dk {

namespace {

constexpr std::string_view kName = "scan";

class ScanUpdate {
 public:
  ScanUpdate(CliContext& ctx, Catalog& catalog, std::string shown, const ScanOptions& options, size_t images)
      : ctx_(ctx),
        catalog_(catalog),
        shown_(std::move(shown)),
        options_(options),
        progress_(ctx.out, images),
        diskettes_(countedEntries(catalog)) {}

  int run(const std::vector<std::string>& images) {
    ImageSteps steps;
    steps.labelFromName = options_.labelFromName;
    steps.catalogue = [this](const std::string& image, ImageRead& read) { return catalogue(image, read); };
    steps.commit = [this] { return commit(); };  // the one rewrite, after every image is read
    int status = scanImages(ctx_, images, steps, progress_, tally_);
    summary();
    if (status == exitcode::kOk && tally_.failed > 0) status = exitcode::kFailure;
    return status;
  }

 private:
  // A diskette updated or appended, reported once the rewrite is done.
  struct Change {
    size_t diskette;    // its place among the catalog's diskettes
    std::string image;  // the first part of its line
    bool updated = false;
    DisketteChanges files;
    size_t entries = 0;
  };

  std::string recordList(const std::vector<size_t>& diskettes) const {
    std::string list;
    for (size_t d : diskettes)
      list += (list.empty() ? "" : ", ") + std::to_string(diskettes_.lastRecordOf(d));
    return list;
  }

  // One diskette read. False when the scan must stop (the catalog's limit).
  bool catalogue(const std::string& image, ImageRead& read) {
    if (std::optional<size_t> same = diskettes_.findSame(read.diskette, read.ownLabel)) {
      ++tally_.already;
      if (!progress_.showsBar())
        ctx_.out.write(alreadyLine(image, read, shown_, diskettes_.lastRecordOf(*same)) + "\n");
      return true;
    }
    const std::vector<size_t> holders =
        trimRight(read.label).empty() ? std::vector<size_t>{} : diskettes_.withLabel(read.label);
    if (holders.size() > 1) {
      reportImageProblem(ctx_, progress_, image,
                         "label " + shownLabel(read.label) + " is on " + std::to_string(holders.size()) +
                             " diskettes in " + printableHostText(shown_) + " (records " +
                             recordList(holders) + ") - not updated");
      ++tally_.failed;
      return true;
    }
    const long total = static_cast<long>(diskettes_.entryCount());
    if (holders.size() == 1) {
      const DisketteEntries& old = diskettes_.at(holders.front());
      if (total - static_cast<long>(old.records.size()) + static_cast<long>(read.diskette.records.size()) >
          kMaxTotalCount) {
        reportImageProblem(ctx_, progress_, image, limitProblem(shown_));
        return false;
      }
      Change change{holders.front(), describeRead(image, read), true, compareFiles(old, read.diskette), 0};
      diskettes_.replace(holders.front(), updatedEntries(old, read.diskette));
      changes_.push_back(std::move(change));
      return true;
    }
    if (!roomFor(total, read.diskette.records.size())) {
      reportImageProblem(ctx_, progress_, image, limitProblem(shown_));
      return false;
    }
    Change change{diskettes_.size(), describeRead(image, read), false, {}, read.diskette.records.size()};
    diskettes_.append(std::move(read.diskette));
    changes_.push_back(std::move(change));
    return true;
  }

  // The one rewrite. False when it failed (reported; the catalog is as it was).
  bool commit() {
    if (changes_.empty()) return true;
    std::vector<CatalogRecord> records{CatalogRecord{}};
    HeaderCounts counts;
    for (const CatalogRecord& r : diskettes_.allEntries()) {
      ++(r.isVolumeLabelRecord() ? counts.labelCount : counts.filenameCount);
      records.push_back(r);
    }
    counts.totalCount = static_cast<int16_t>(counts.labelCount + counts.filenameCount);
    records.front() = headerRecord(counts);
    records.push_back(endRecord());
    const Status s = catalog_.replaceAll(records);
    if (!s.isOk()) {
      progress_.clear();
      reportProblem(ctx_, kName,
                    describeFailure(s, shown_) + " - the catalog was left as it was; the " +
                        notCatalogued(changes_.size()));
      tally_.notRead += changes_.size();
      changes_.clear();
      return false;
    }
    // Replaced: a failure after the rename is told, the work stands.
    if (s.hasWarning()) {
      progress_.clear();
      reportProblem(ctx_, kName, "warning: " + printableHostText(s.warning()));
    }
    for (const Change& c : changes_) {
      if (c.updated) {
        ++tally_.updated;
        tally_.filesAdded += c.files.added.size();
        tally_.filesRemoved += c.files.removed.size();
        tally_.filesKept += c.files.kept();
      } else {
        ++tally_.catalogued;
        tally_.entriesAdded += c.entries;
      }
      if (progress_.showsBar()) continue;
      std::string line = c.image;
      if (c.updated)
        line += " - updated at record " + std::to_string(diskettes_.lastRecordOf(c.diskette)) + ": " +
                std::to_string(c.files.added.size()) + " added, " + std::to_string(c.files.removed.size()) +
                " removed, " + std::to_string(c.files.kept()) + " kept";
      ctx_.out.write(line + "\n");
    }
    ctx_.out.flush();
    changes_.clear();
    return true;
  }

  void summary() {
    ctx_.out.write("Updated " + counted(static_cast<long>(tally_.updated), "diskette", "diskettes") + " (" +
                   counted(static_cast<long>(tally_.filesAdded), "file", "files") + " added, " +
                   std::to_string(tally_.filesRemoved) + " removed, " + std::to_string(tally_.filesKept) +
                   " kept).\n" + cataloguedLines(tally_, shown_, catalog_.counts()));
    ctx_.out.flush();
  }

  CliContext& ctx_;
  Catalog& catalog_;
  std::string shown_;
  ScanOptions options_;
  ScanProgress progress_;
  ScanTally tally_;
  CatalogDiskettes diskettes_;  // the catalog as it will be written
  std::vector<Change> changes_;
};

}  // namespace

int runScanUpdate(CliContext& ctx, Catalog& catalog, const std::string& shownCatalog,
                  const ScanOptions& options, const std::vector<std::string>& images) {
  ScanUpdate update(ctx, catalog, shownCatalog, options, images.size());
  return update.run(images);
}

}  // namespace dk
