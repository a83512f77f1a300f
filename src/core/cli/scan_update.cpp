#include "cli/scan_update.h"

#include <algorithm>
#include <map>

#include "cli/catalog_argument.h"
#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/diskette_match.h"
#include "cli/image_reading.h"
#include "cli/scan_digests.h"
#include "cli/scan_index.h"
#include "cli/scan_loop.h"
#include "cli/tree_text.h"
#include "text/text.h"

namespace dk {

namespace {

// Keeps the catalog as it will be written, and writes it in one rewrite
// after the last image.
class UpdateWay : public ScanWay {
 public:
  UpdateWay(const Catalog& catalog, ScanIndex& index) : diskettes_(countedEntries(catalog)), index_(index) {
    haveTree_ = index_.treesNow(keysBefore_, serials_, &hashed_);
    serials_.resize(diskettes_.size());
  }

  bool take(ScanRun& run, const std::string& image, ImageRead& read) override {
    // A serial seen on a diskette read before in this run pairs nothing.
    std::optional<uint32_t> serial = pairingSerial(read.tree.serial);
    if (serial && ++serialsRead_[*serial] > 1) serial.reset();
    if (std::optional<size_t> same = diskettes_.findSame(read.diskette, read.ownLabel)) {
      run.already(image, read, diskettes_.lastRecordOf(*same));
      // A diskette catalogued before the deep index kept its tree gets it
      // now; one read with --hash whose tree has no digests gets the hashed one.
      if (*same < haveTree_.size() && (!haveTree_[*same] || (read.tree.hashed && !hashed_[*same])) &&
          !trees_.count(*same)) {
        trees_[*same] = std::move(read.tree);
        ++treesOnly_;
      }
      return true;
    }
    const std::vector<size_t> holders =
        trimRight(read.label).empty() ? std::vector<size_t>{} : diskettes_.withLabel(read.label);
    if (holders.size() > 1) {
      run.imageProblem(image, "label " + shownLabel(read.label) + " is on " + std::to_string(holders.size()) +
                                  " diskettes in " + printableHostText(run.shown()) + " (records " +
                                  recordList(holders) + ") - not updated");
      ++run.tally().failed;
      return true;
    }
    const std::optional<size_t> bySerial = serial ? soleHolderOf(*serial) : std::nullopt;
    if (holders.size() == 1 && bySerial && *bySerial != holders.front()) {
      // The label says one diskette, the serial another: neither is guessed.
      run.imageProblem(image, "label " + shownLabel(read.label) + " is on record " +
                                  std::to_string(diskettes_.lastRecordOf(holders.front())) + ", serial " +
                                  serialText(*serial) + " on record " +
                                  std::to_string(diskettes_.lastRecordOf(*bySerial)) + " (" +
                                  shownLabel(diskettes_.at(*bySerial).label()) + ") in " +
                                  printableHostText(run.shown()) + " - not updated");
      ++run.tally().failed;
      return true;
    }
    if (holders.size() == 1) return update(run, image, read, holders.front(), std::nullopt);
    if (bySerial) return update(run, image, read, *bySerial, serial);
    const long total = static_cast<long>(diskettes_.entryCount());
    if (!roomFor(total, read.diskette.records.size())) {
      run.imageProblem(image, limitProblem(run.shown()));
      return false;
    }
    Change change{diskettes_.size(),
                  run.holdLine(),
                  describeRead(image, read),
                  false,
                  {},
                  read.diskette.records.size(),
                  {}};
    serials_.push_back(read.tree.serial);
    diskettes_.append(std::move(read.diskette));
    trees_[diskettes_.size() - 1] = std::move(read.tree);
    changes_.push_back(std::move(change));
    return true;
  }

  size_t waiting() const override { return changes_.size() + treesOnly_; }

  // The one rewrite: beside the catalog, synced, renamed into place.
  Status write(Catalog& catalog) override {
    std::vector<CatalogRecord> records{CatalogRecord{}};
    HeaderCounts counts;
    for (const CatalogRecord& r : diskettes_.allEntries()) {
      ++(r.isVolumeLabelRecord() ? counts.labelCount : counts.filenameCount);
      records.push_back(r);
    }
    counts.totalCount = static_cast<int16_t>(counts.labelCount + counts.filenameCount);
    records.front() = headerRecord(counts);
    records.push_back(endRecord());
    // The trees first: the pairing the rewritten catalog will have, beside
    // the present one; each diskette read keeps the tree it was read with.
    const std::vector<DisketteKey> after =
        disketteKeys(std::span<const CatalogRecord>(records).subspan(1, records.size() - 2));
    std::vector<RewrittenDiskette> pairing;
    for (size_t d = 0; d < after.size(); ++d) {
      RewrittenDiskette r{after[d], std::nullopt, std::nullopt};
      if (auto t = trees_.find(d); t != trees_.end()) {
        r.tree = t->second;
      } else if (d < keysBefore_.size()) {
        r.before = keysBefore_[d];
      }
      pairing.push_back(std::move(r));
    }
    index_.beforeRewrite(pairing);
    if (changes_.empty()) {
      // Only trees added: the catalog itself stays as it is.
      index_.afterRewrite();
      return Status::ok();
    }
    Status s = catalog.replaceAll(records);
    if (s.isOk()) index_.afterRewrite();
    return s;
  }

  std::string notWrittenNote(size_t diskettes) const override {
    return " - the catalog was left as it was; the " + notCatalogued(diskettes);
  }

  void written(ScanRun& run) override {
    ScanTally& tally = run.tally();
    for (const Change& c : changes_) {
      std::string line = c.image;
      if (c.updated) {
        ++tally.updated;
        tally.filesAdded += c.files.added.size();
        tally.filesRemoved += c.files.removed.size();
        tally.filesKept += c.files.kept();
        line += " - updated at record " + std::to_string(diskettes_.lastRecordOf(c.diskette)) + c.foundBy +
                ": " + std::to_string(c.files.added.size()) + " added, " +
                std::to_string(c.files.removed.size()) + " removed, " + std::to_string(c.files.kept()) +
                " kept";
      } else {
        ++tally.catalogued;
        tally.entriesAdded += c.entries;
      }
      run.tellLine(c.place, line);
    }
  }

  void forget() override {
    changes_.clear();
    trees_.clear();
    treesOnly_ = 0;
  }

  std::string summaryHead(const ScanTally& tally) const override {
    return "Updated " + counted(static_cast<long>(tally.updated), "diskette", "diskettes") + " (" +
           counted(static_cast<long>(tally.filesAdded), "file", "files") + " added, " +
           std::to_string(tally.filesRemoved) + " removed, " + std::to_string(tally.filesKept) + " kept).\n";
  }

 private:
  // A diskette updated or appended, reported once the rewrite is done.
  struct Change {
    size_t diskette;    // its place among the catalog's diskettes
    size_t place;       // of its line
    std::string image;  // the first part of its line
    bool updated = false;
    DisketteChanges files;
    size_t entries = 0;
    std::string foundBy;  // how an updated diskette was found, when not by its label
  };

  // Diskette `at` takes the place of the diskette read; `serial` is the
  // serial it was found by (its label was another).
  bool update(ScanRun& run, const std::string& image, ImageRead& read, size_t at,
              std::optional<uint32_t> serial) {
    const DisketteEntries& old = diskettes_.at(at);
    const long total = static_cast<long>(diskettes_.entryCount());
    if (total - static_cast<long>(old.records.size()) + static_cast<long>(read.diskette.records.size()) >
        kMaxTotalCount) {
      run.imageProblem(image, limitProblem(run.shown()));
      return false;
    }
    std::string foundBy;
    if (serial) {
      foundBy = " (found by its serial " + serialText(*serial) + ")";
      if (old.label() != read.label)
        foundBy = " (relabelled " + shownLabel(old.label()) + " -> " + shownLabel(read.label) +
                  ", found by its serial " + serialText(*serial) + ")";
    }
    Change change{at, run.holdLine(),    describeRead(image, read), true, compareFiles(old, read.diskette),
                  0,  std::move(foundBy)};
    diskettes_.replace(at, updatedEntries(old, read.diskette));
    if (!read.tree.hashed) keepOldDigests(at, read.tree);
    serials_[at] = read.tree.serial;
    if (trees_.count(at) && treesOnly_ > 0 && !isChanged(at)) --treesOnly_;
    trees_[at] = std::move(read.tree);
    changes_.push_back(std::move(change));
    return true;
  }

  // The one diskette of the catalog whose tree has `serial`; nullopt for none or more.
  std::optional<size_t> soleHolderOf(uint32_t serial) const {
    std::optional<size_t> holder;
    for (size_t d = 0; d < serials_.size(); ++d) {
      if (serials_[d] != serial || !diskettes_.at(d).hasLabelRecord()) continue;
      if (holder) return std::nullopt;
      holder = d;
    }
    return holder;
  }

  // A serial a diskette can be found by: one it has, other than 0 (which
  // tools that write no serial leave there).
  static std::optional<uint32_t> pairingSerial(std::optional<uint32_t> serial) {
    return serial && *serial != 0 ? serial : std::nullopt;
  }

  std::string recordList(const std::vector<size_t>& diskettes) const {
    std::string list;
    for (size_t d : diskettes)
      list += (list.empty() ? "" : ", ") + std::to_string(diskettes_.lastRecordOf(d));
    return list;
  }

  // A diskette read without --hash keeps the digests of its files that are
  // the same as in the tree it replaces (scan_digests.h).
  void keepOldDigests(size_t diskette, IndexedDiskette& fresh) {
    if (const auto t = trees_.find(diskette); t != trees_.end()) {
      (void)keepDigests(fresh, t->second);
    } else if (diskette < haveTree_.size() && haveTree_[diskette]) {
      if (const std::optional<IndexedDiskette> old = index_.treeOf(keysBefore_[diskette]))
        (void)keepDigests(fresh, *old);
    }
  }

  bool isChanged(size_t diskette) const {
    for (const Change& c : changes_)
      if (c.diskette == diskette) return true;
    return false;
  }

  CatalogDiskettes diskettes_;  // the catalog as it will be written
  std::vector<Change> changes_;
  ScanIndex& index_;
  std::vector<DisketteKey> keysBefore_;      // of the catalog's diskettes as it was opened
  std::vector<bool> haveTree_;               // whether the deep index held a tree of each
  std::vector<bool> hashed_;                 // and whether that tree was read with --hash
  std::map<size_t, IndexedDiskette> trees_;  // new trees, by the diskette's place
  // The serial of each diskette's tree as the catalog will be written
  // (nullopt where none is known), and how many diskettes read had each.
  std::vector<std::optional<uint32_t>> serials_;
  std::map<uint32_t, size_t> serialsRead_;
  size_t treesOnly_ = 0;  // diskettes given a tree and nothing else
};

}  // namespace

int runScanUpdate(CliContext& ctx, Catalog& catalog, DosFiles& files, const std::string& shownCatalog,
                  const ScanOptions& options, const ImagePile& images) {
  ScanIndex index(ctx, catalog, files, shownCatalog);
  UpdateWay way(catalog, index);
  return runScanLoop(ctx, catalog, shownCatalog, options, images, way);
}

}  // namespace dk
