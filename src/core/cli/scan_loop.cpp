/*
 * Connects scanImages to a ScanWay: the callbacks let the way take each diskette, write a group
 * when it is due and write the rest at the end. Messages and summary go through ScanLines, so they
 * wait behind the lines of unwritten diskettes. A successful write fills those lines in before the
 * release; a failed one leaves their places empty.
 */
#include "cli/scan_loop.h"

#include "cli/catalog_argument.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"

namespace dk {

namespace {

constexpr std::string_view kName = "scan";

// The context of `given` with its streams replaced.
CliContext withStreams(const CliContext& given, TextOutput& out, TextOutput& err) {
  CliContext ctx{given.drives, out, err};
  ctx.host = given.host;
  ctx.endRequest = given.endRequest;
  ctx.interactive = given.interactive;
  return ctx;
}

// Writes what waits. False when the write failed (reported; those diskettes are not catalogued).
bool writeWaiting(ScanRun& run, ScanWay& way) {
  const size_t waiting = way.waiting();
  if (waiting == 0) return true;
  const Status s = way.write(run.catalog());
  if (!s.isOk()) {
    // way.written is not called on this path, so the places stay unfilled and the release prints
    // nothing for these diskettes.
    way.forget();
    run.releaseLines();  // what was said of the images read meanwhile
    run.progress().clear();
    reportProblem(run.ctx(), kName, describeFailure(s, run.shown()) + way.notWrittenNote(waiting));
    run.tally().notRead += waiting;
    return false;
  }
  // The places must be filled before releaseLines() empties the list; a later fill would find its
  // place gone.
  way.written(run);
  way.forget();
  run.releaseLines();
  // Written: a failure after it is told, the work stands.
  if (s.hasWarning()) {
    run.progress().clear();
    reportProblem(run.ctx(), kName, "warning: " + printableHostText(s.warning()));
  }
  return true;
}

}  // namespace

// ctx_ refers to the streams of lines_, so lines_ must be declared first. The progress bar gets
// the original stream and is therefore not queued behind open places.
ScanRun::ScanRun(CliContext& ctx, Catalog& catalog, std::string shownCatalog, size_t images)
    : lines_(ctx.out, ctx.err),
      ctx_(withStreams(ctx, lines_.out(), lines_.err())),
      catalog_(catalog),
      shown_(std::move(shownCatalog)),
      progress_(ctx.out, images) {}

size_t ScanRun::holdLine() { return progress_.showsBar() ? ScanLines::kNoPlace : lines_.reserve(); }

void ScanRun::tellLine(size_t place, const std::string& line) {
  if (!progress_.showsBar()) lines_.fill(place, line + "\n");
}

void ScanRun::already(const std::string& image, const ImageRead& read, int record) {
  ++tally_.already;
  if (!progress_.showsBar()) ctx_.out.write(alreadyLine(image, read, shown_, record) + "\n");
}

void ScanRun::imageProblem(const std::string& image, const std::string& what) {
  reportImageProblem(ctx_, progress_, image, what);
}

void ScanRun::releaseLines() {
  if (lines_.holding()) progress_.clear();
  lines_.release();
}

int runScanLoop(CliContext& ctx, Catalog& catalog, const std::string& shownCatalog,
                const ScanOptions& options, const ImagePile& images, ScanWay& way) {
  ScanRun run(ctx, catalog, shownCatalog, images.counted());
  ImageSteps steps;
  steps.read = ImageReadOptions{options.labelFromName, options.hash};
  steps.catalogue = [&run, &way](const std::string& image, ImageRead& read) {
    return way.take(run, image, read);
  };
  steps.afterEach = [&run, &way] {
    // Only a way that writes in groups is pushed by the line limit: at 65536 held bytes its group
    // is written even if writeDue() is false.
    const bool due = way.writeDue() || (way.writesInGroups() && run.heldBytes() >= kMostLinesHeld);
    return !due || writeWaiting(run, way);
  };
  steps.commit = [&run, &way] { return writeWaiting(run, way); };
  steps.full = [&run, &way] { return way.full(run); };
  steps.fullProblem = [&run, &way](size_t notRead) { return way.fullProblem(run, notRead); };
  int status = scanImages(run.ctx(), images, steps, run.progress(), run.tally());
  run.releaseLines();
  run.ctx().out.write(way.summaryHead(run.tally()) +
                      cataloguedLines(run.tally(), shownCatalog, catalog.counts()));
  run.ctx().out.flush();
  // An image that failed makes the command fail even when the rest succeeded, but a status already
  // set, such as 130 for signal 2, is kept.
  if (status == exitcode::kOk && run.tally().failed > 0) status = exitcode::kFailure;
  return status;
}

}  // namespace dk
