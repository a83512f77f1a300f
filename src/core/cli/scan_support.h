#pragma once
// What the two ways of scan (appending, and --update) share: their options,
// the catalog's limit, the bar on a terminal for a long batch ("scan
// [#####.....]  123 of 1000 files", redrawn in place; an archive is one
// file), the tally the summary line reports and the lines it writes.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "catalog/catalog_record.h"
#include "cli/cli_context.h"
#include "cli/image_pile.h"
#include "cli/image_reading.h"
#include "platform/text_output.h"

namespace dk {

struct ScanOptions {
  bool labelFromName = false;  // a diskette without a label gets its image's file name
  bool again = false;          // catalogue a diskette that is already in the catalog anyway
  bool update = false;         // a diskette whose label is on one catalogued diskette replaces it
  bool hash = false;           // every file at any depth and the image hashed into the tree
};

// Whether a catalog holding `total` entries takes a diskette of `entries`
// more, as the read-directories command keeps the limit: at
// kRefuseDisketteAtTotal it takes none, and none may carry it past
// kMaxTotalCount.
bool roomFor(long total, size_t entries);
// Whether a catalog holding `total` entries takes no diskette any more (the
// smallest catalogued, a file and its label record, does not fit).
bool catalogFull(long total);
// "another diskette could carry CATALOG past 9998 entries - scan stopped".
std::string limitProblem(const std::string& shownCatalog);
// "3 diskettes read were not catalogued", "1 diskette read was not catalogued".
std::string notCatalogued(size_t diskettes);
// "CATALOG is full (9886 entries) - scan stopped, 12 images not read".
std::string fullProblem(const std::string& shownCatalog, long total, size_t notRead);
// "IMAGE: WORK, 4 files, 95312 bytes - already in CATALOG (record 12), not catalogued again".
std::string alreadyLine(const std::string& image, const ImageRead& read, const std::string& shownCatalog,
                        int record);

class ScanProgress {
 public:
  // `total`: the files counted before the first was read. Should more be
  // read (a folder that gained files meanwhile) the bar stands full, the
  // total the files read; fewer, it ends short of full.
  ScanProgress(TextOutput& out, size_t total);
  bool showsBar() const { return shown_; }
  // Redraws the bar (at most every tenth of a second unless `force`).
  void update(size_t done, bool force = false);
  // Takes the bar off its line, so that a message can take the line.
  void clear();

 private:
  TextOutput& out_;
  size_t total_;
  bool shown_ = false;
  bool visible_ = false;
  std::chrono::steady_clock::time_point drawn_{};
};

struct ScanTally {
  size_t catalogued = 0;
  size_t updated = 0;
  size_t already = 0;  // the same diskette was in the catalog: skipped
  size_t failed = 0;
  size_t bypassed = 0;
  size_t notRead = 0;  // left when the scan stopped early
  size_t entriesAdded = 0;
  size_t filesAdded = 0, filesRemoved = 0, filesKept = 0;  // of the updated diskettes
  size_t unhashed = 0;  // files of the diskettes read whose contents could not be read (--hash)
};

// The summary's last two lines, each within 80 columns:
//   Catalogued 3 diskettes (10 entries); 1 failed; 2 files not hashed.
//   B:DKEEPFIL.ABC holds 3 diskettes, 7 files, 10 entries.
std::string cataloguedLines(const ScanTally& tally, const std::string& shownCatalog,
                            const HeaderCounts& counts);

// "dirkeep scan: IMAGE: WHAT" on standard error, the progress bar taken
// off its line first.
void reportImageProblem(CliContext& ctx, ScanProgress& progress, const std::string& image,
                        const std::string& what);

// What a scan does with its images.
struct ImageSteps {
  ImageReadOptions read;  // as readImagesIn takes them
  // A diskette read (ImageRead::Outcome::Read); false: a failure that stops the scan.
  std::function<bool(const std::string& image, ImageRead& read)> catalogue;
  std::function<bool()> afterEach = [] { return true; };  // may commit; false: a failed commit
  std::function<bool()> commit;                           // writes what is still waiting
  // The catalog takes no diskette any more: the images left are not read,
  // and the problem (given how many they are) is reported once.
  std::function<bool()> full = [] { return false; };
  std::function<std::string(size_t notRead)> fullProblem;
};

// The loop every scan runs: the files in order as `images` walks them
// (image_pile.h), each diskette of each (an
// archive's images in the order it holds them, see readImagesIn) read, then
// afterEach; an end request stops it (128 + the signal), and so does
// standard output gone (quietly) or a failed step (1). A diskette that cannot
// be read, or holds no files, is reported and tallied here. Once the catalog
// is full (steps.full) no file or member more is opened: the scan stops (1)
// and says how many it did not read. Then commit, the diskettes not reached
// counted as not read (a file not opened as one; the files after it as the
// count found them), and the progress bar taken away. A folder that could
// no longer be read is told in its place and fails the scan (1). The exit
// status before the summary.
int scanImages(CliContext& ctx, const ImagePile& images, const ImageSteps& steps, ScanProgress& progress,
               ScanTally& tally);

}  // namespace dk
