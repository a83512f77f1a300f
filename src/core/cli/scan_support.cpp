#include "cli/scan_support.h"

#include <algorithm>

#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "deep_index/indexed_tree.h"

namespace dk {

namespace {
using Clock = std::chrono::steady_clock;
// Batches longer than this get a progress bar on a terminal.
constexpr size_t kBarFromImages = 20;
constexpr auto kBarRedraw = std::chrono::milliseconds(100);
}  // namespace

ScanProgress::ScanProgress(TextOutput& out, size_t total) : out_(out), total_(total) {
  shown_ = out.isTerminal() && total > kBarFromImages;
}

void ScanProgress::update(size_t done, bool force) {
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  if (!force && now - drawn_ < kBarRedraw) return;
  drawn_ = now;
  constexpr size_t kWidth = 40;
  const size_t total = std::max(total_, done);
  const size_t filled = total == 0 ? kWidth : done * kWidth / total;
  std::string line = "\rscan [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                     std::to_string(done) + " of " + counted(static_cast<long>(total), "file", "files");
  out_.write(line);
  out_.flush();
  visible_ = true;
}

void ScanProgress::clear() {
  if (!shown_ || !visible_) return;
  out_.write("\r" + std::string(72, ' ') + "\r");
  out_.flush();
  visible_ = false;
}

bool roomFor(long total, size_t entries) {
  return total < kRefuseDisketteAtTotal && total + static_cast<long>(entries) <= kMaxTotalCount;
}

std::string notCatalogued(size_t diskettes) {
  return counted(static_cast<long>(diskettes), "diskette", "diskettes") +
         (diskettes == 1 ? " read was not catalogued" : " read were not catalogued");
}

bool catalogFull(long total) { return !roomFor(total, 2); }

std::string fullProblem(const std::string& shownCatalog, long total, size_t notRead) {
  return printableHostText(shownCatalog) + " is full (" + counted(total, "entry", "entries") +
         ") - scan stopped, " + counted(static_cast<long>(notRead), "image", "images") + " not read";
}

std::string limitProblem(const std::string& shownCatalog) {
  return "another diskette could carry " + shownCatalog + " past " + std::to_string(kMaxTotalCount) +
         " entries - scan stopped";
}

std::string alreadyLine(const std::string& image, const ImageRead& read, const std::string& shownCatalog,
                        int record) {
  return describeRead(image, read) + " - already in " + printableHostText(shownCatalog) + " (record " +
         std::to_string(record) + "), not catalogued again";
}

namespace {

// "B:DKEEPFIL.ABC holds 3 diskettes, 7 files, 10 entries."
std::string holdsText(const std::string& shownCatalog, const HeaderCounts& c) {
  return printableHostText(shownCatalog) + " holds " + counted(long{c.labelCount}, "diskette", "diskettes") +
         ", " + counted(long{c.filenameCount}, "file", "files") + ", " +
         counted(long{c.totalCount}, "entry", "entries") + ".";
}

// The clauses after the first one: "; 2 already in the catalog; 1 failed ...".
std::string tallyClauses(const ScanTally& t) {
  std::string line;
  if (t.already > 0) line += "; " + std::to_string(t.already) + " already in the catalog";
  if (t.failed > 0) line += "; " + std::to_string(t.failed) + " failed";
  if (t.bypassed > 0) line += "; " + std::to_string(t.bypassed) + " bypassed (no files)";
  if (t.notRead > 0) line += "; " + std::to_string(t.notRead) + " not catalogued";
  if (t.unhashed > 0) line += "; " + counted(static_cast<long>(t.unhashed), "file", "files") + " not hashed";
  return line;
}

}  // namespace

std::string cataloguedLines(const ScanTally& t, const std::string& shownCatalog, const HeaderCounts& counts) {
  return "Catalogued " + counted(static_cast<long>(t.catalogued), "diskette", "diskettes") + " (" +
         counted(static_cast<long>(t.entriesAdded), "entry", "entries") + ")" + tallyClauses(t) + ".\n" +
         holdsText(shownCatalog, counts) + "\n";
}

void reportImageProblem(CliContext& ctx, ScanProgress& progress, const std::string& image,
                        const std::string& what) {
  progress.clear();
  reportProblem(ctx, "scan", printableHostText(shownImage(image)) + ": " + what);
}

namespace {

// One diskette read. False when the scan must stop.
bool scanImage(CliContext& ctx, const std::string& image, ImageRead& read, const ImageSteps& steps,
               ScanProgress& progress, ScanTally& tally) {
  if (read.outcome == ImageRead::Outcome::Read) {
    // What the walk through its subdirectories could not read: the diskette
    // is catalogued all the same, with what was read.
    if (!read.tree.notes.empty()) {
      std::string notes = read.tree.notes;
      for (char& c : notes)
        if (c == '\n') c = ';';
      reportImageProblem(ctx, progress, image, "note: " + notes);
    }
    // Each file whose contents could not be read: the others are hashed all the same.
    if (read.tree.hashed) {
      for (size_t i = 0; i < read.tree.entries.size(); ++i) {
        const IndexedEntry& e = read.tree.entries[i];
        if (e.unreadable.empty()) continue;
        ++tally.unhashed;
        reportImageProblem(ctx, progress, image,
                           printableHostText(longPathOf(read.tree, i)) + " not hashed: " + e.unreadable);
      }
    }
    return steps.catalogue(image, read);
  }
  reportImageProblem(ctx, progress, image, read.problem);
  ++(read.outcome == ImageRead::Outcome::Failed ? tally.failed : tally.bypassed);
  return true;
}

}  // namespace

int scanImages(CliContext& ctx, const ImagePile& images, const ImageSteps& steps, ScanProgress& progress,
               ScanTally& tally) {
  int status = exitcode::kOk;
  size_t done = 0;    // files begun
  size_t inFile = 0;  // diskettes of the file handed over so far
  bool full = false;  // the catalog takes no diskette more: nothing more is read
  // Each diskette of each file in turn: an end request or a failed step
  // stops the scan before the next one (the walk asks before each file).
  auto each = [&](const std::string& image, ImageRead& read) {
    if (inFile++ > 0) {
      if (int signal = ctx.endSignal(); signal != 0) {
        status = 128 + signal;
        return NextImage::StopBefore;
      }
      if (!ctx.out.ok()) return NextImage::StopBefore;  // quietly
      if (steps.full()) {
        full = true;
        status = exitcode::kFailure;
        return NextImage::StopBefore;
      }
    }
    if (!scanImage(ctx, image, read, steps, progress, tally)) {
      status = exitcode::kFailure;
      return NextImage::StopBefore;
    }
    if (!steps.afterEach()) {
      status = exitcode::kFailure;
      return NextImage::StopAfter;
    }
    return NextImage::Go;
  };
  auto file = [&](const std::string& path) {
    if (int signal = ctx.endSignal(); signal != 0) {
      status = 128 + signal;
      return false;
    }
    if (!ctx.out.ok()) return false;
    if (steps.full()) {
      full = true;
      status = exitcode::kFailure;
      return false;
    }
    inFile = 0;
    ++done;
    const ImagesRead read = readImagesIn(path, steps.read, ctx.hostFiles(), each);
    if (read.stopped) {
      tally.notRead += read.notReached;
      return false;
    }
    progress.update(done);
    return true;
  };
  bool unreadFolder = false;
  (void)images.walk(file, [&](const std::string& line) {
    progress.clear();
    reportProblem(ctx, "scan", line);
    unreadFolder = true;
  });
  tally.notRead += images.counted() - std::min(done, images.counted());
  if (full) {
    progress.clear();
    reportProblem(ctx, "scan", steps.fullProblem(tally.notRead));
  }
  if (!steps.commit()) status = exitcode::kFailure;
  if (unreadFolder && status == exitcode::kOk) status = exitcode::kFailure;
  progress.update(done, true);
  progress.clear();
  return status;
}

}  // namespace dk
