#pragma once
// The one loop of dirkeep scan, whichever way it puts diskettes into the
// catalog (a ScanWay): appending them in groups (scan_command.cpp) or one
// rewrite with --update (scan_update.cpp). The loop reads the images in
// order (scanImages), lets the way take each diskette, writes what waits
// when the way says so and at the end, reports a failed write, and writes
// the summary. Lines keep the order of the images (scan_lines.h).
#include <cstddef>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/status.h"
#include "cli/cli_context.h"
#include "cli/image_reading.h"
#include "cli/scan_lines.h"
#include "cli/scan_support.h"

namespace dk {

// One scan as it runs: what the loop and its way share.
class ScanRun {
 public:
  ScanRun(CliContext& ctx, Catalog& catalog, std::string shownCatalog, size_t images);

  // The command's context, its two streams in image order.
  CliContext& ctx() { return ctx_; }
  Catalog& catalog() { return catalog_; }
  const std::string& shown() const { return shown_; }
  ScanProgress& progress() { return progress_; }
  ScanTally& tally() { return tally_; }

  // How many bytes of lines wait behind the diskettes kept to be written.
  size_t heldBytes() const { return lines_.heldBytes(); }
  // A place among the lines for a diskette kept to be written. None while
  // the bar stands for the lines: then nothing waits, and messages go out at once.
  size_t holdLine();
  // Its line (without the newline), told once it is written, unless the bar stands for the lines.
  void tellLine(size_t place, const std::string& line);
  // A diskette that is in the catalog already: tallied, and its line told
  // ("IMAGE: ... - already in CATALOG (record N), not catalogued again").
  void already(const std::string& image, const ImageRead& read, int record);
  // "dirkeep scan: IMAGE: WHAT" on standard error.
  void imageProblem(const std::string& image, const std::string& what);
  // Every line held goes out (the bar taken off its line first).
  void releaseLines();

 private:
  ScanLines lines_;
  CliContext ctx_;
  Catalog& catalog_;
  std::string shown_;
  ScanProgress progress_;
  ScanTally tally_;
};

// How a scan puts the diskettes it reads into the catalog.
class ScanWay {
 public:
  virtual ~ScanWay() = default;
  // One diskette read: tallied and told when it is there already or is
  // refused; otherwise kept to be written, its line held (holdLine). False
  // when the scan must stop (the catalog's limit; reported).
  virtual bool take(ScanRun& run, const std::string& image, ImageRead& read) = 0;
  // After each image: whether what waits is to be written now.
  virtual bool writeDue() const { return false; }
  // Whether what waits may be written at any image (in groups), so that
  // the lines waiting behind it are written before they pass kMostLinesHeld.
  virtual bool writesInGroups() const { return false; }
  // How many diskettes wait to be written.
  virtual size_t waiting() const = 0;
  // Writes them into the catalog.
  virtual Status write(Catalog& catalog) = 0;
  // What the report of a failed write says after the catalog's problem of
  // the `diskettes` that waited: " - the last 3 diskettes read were not catalogued".
  virtual std::string notWrittenNote(size_t diskettes) const = 0;
  // They are written: each tallied and its line told (tellLine).
  virtual void written(ScanRun& run) = 0;
  // Forgets what waited (written or not).
  virtual void forget() = 0;
  // Whether the catalog takes no diskette more: the images left are not
  // read, and fullProblem (given how many they are) is reported once.
  virtual bool full(ScanRun&) const { return false; }
  virtual std::string fullProblem(ScanRun&, size_t notRead) const {
    (void)notRead;
    return {};
  }
  // The summary's lines before the two that every scan writes ("" or lines ending in a newline).
  virtual std::string summaryHead(const ScanTally&) const { return {}; }
};

// The most bytes of lines a scan that writes in groups keeps waiting behind
// its group (the diskettes already catalogued and the problems told after
// the group's first diskette): past it, the group is written at once, so
// that a pile of many images costs no more memory than a few.
constexpr size_t kMostLinesHeld = size_t{64} * 1024;

// Scans `images` into `catalog` in `way`; the exit status (as runScan promises it).
// Requires: `catalog` is open for writing and appendable.
int runScanLoop(CliContext& ctx, Catalog& catalog, const std::string& shownCatalog,
                const ScanOptions& options, const ImagePile& images, ScanWay& way);

}  // namespace dk
