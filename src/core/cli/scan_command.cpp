#include "cli/scan_command.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "cli/catalog_argument.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "input/diskette_listing.h"
#include "platform/diskette_drives.h"
#include "platform/fat/packed_image.h"
#include "text/text.h"

namespace dk {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kName = "scan";
// Diskettes read within this time of the first one of a group are committed with it.
constexpr auto kGroupWindow = std::chrono::milliseconds(200);
// Batches longer than this get a progress bar on a terminal.
constexpr size_t kBarFromImages = 20;
constexpr auto kBarRedraw = std::chrono::milliseconds(100);

// One diskette to read: an image file, or an image inside an archive.
struct ImageName {
  std::string path;
  std::string member;  // "" unless `path` is an archive of images
  std::string shown() const { return member.empty() ? path : path + ":" + member; }
};

// The diskettes of a file: itself, or each image of an archive in member
// name order. An archive without images goes to `empty`.
void addFile(const std::string& path, std::vector<ImageName>& images, std::vector<std::string>& empty) {
  bool isArchive = false;
  const auto diskettes = diskettesIn(path, isArchive);
  if (isArchive && diskettes.empty()) empty.push_back(path);
  for (const auto& [file, member] : diskettes) images.push_back({file, member});
}

// The images named: files as given, folders as the images they hold, in
// name order, archives as the images they hold. Folders and archives that
// hold none go to `empty`.
std::vector<ImageName> expandImages(const std::vector<std::string>& given, std::vector<std::string>& empty) {
  std::vector<ImageName> images;
  for (const std::string& path : given) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      addFile(path, images, empty);
      continue;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code typeEc;
      if (isDisketteImageName(name) && it->is_regular_file(typeEc)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) empty.push_back(path);
    const std::string folder = path.ends_with('/') ? path : path + "/";
    for (const std::string& name : names) addFile(folder + name, images, empty);
  }
  return images;
}

uint64_t byteTotal(const DisketteListing& listing) {
  uint64_t total = 0;
  for (const ListedEntry& e : listing.entries) total += e.size;
  return total;
}

// The image's file name (the member's inside an archive) without its
// extension, as a label typed for it would be kept. An image packed alone
// (DISK2.IMG.GZ) loses both extensions.
std::string labelFromImageName(const ImageName& image) {
  std::string name = fs::path(image.member.empty() ? image.path : image.member).filename().string();
  auto dropExtension = [&] {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  };
  if (image.member.empty() && fat::hasPackedExtension(name)) dropExtension();
  dropExtension();
  return fitLeft(filterTypedLabel(name), 11);
}

// The bar on a terminal: "scan [#####.....]  123 of 1000 images", redrawn in place.
class Progress {
 public:
  Progress(TextOutput& out, size_t total) : out_(out), total_(total) {
    shown_ = out.isTerminal() && total > kBarFromImages;
  }
  bool showsBar() const { return shown_; }
  void update(size_t done, bool force = false) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - drawn_ < kBarRedraw) return;
    drawn_ = now;
    constexpr size_t kWidth = 40;
    const size_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
    std::string line = "\rscan [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
                       std::to_string(done) + " of " + std::to_string(total_) + " images";
    out_.write(line);
    out_.flush();
    visible_ = true;
  }
  // Takes the bar off its line, so that a message can take the line.
  void clear() {
    if (!shown_ || !visible_) return;
    out_.write("\r" + std::string(72, ' ') + "\r");
    out_.flush();
    visible_ = false;
  }

 private:
  TextOutput& out_;
  size_t total_;
  bool shown_ = false;
  bool visible_ = false;
  Clock::time_point drawn_{};
};

struct Tally {
  size_t catalogued = 0;
  size_t failed = 0;
  size_t bypassed = 0;
  size_t notRead = 0;  // left when the scan stopped early
  size_t entriesAdded = 0;
};

class Scan {
 public:
  Scan(CliContext& ctx, Catalog& catalog, std::string shown, bool labelFromName, size_t images)
      : ctx_(ctx),
        catalog_(catalog),
        shown_(std::move(shown)),
        labelFromName_(labelFromName),
        progress_(ctx.out, images) {}

  // Reads and catalogues the images in order; the exit status.
  int run(const std::vector<ImageName>& images) {
    int status = exitcode::kOk;
    size_t done = 0;
    for (; done < images.size(); ++done) {
      if (int signal = ctx_.endSignal(); signal != 0) {
        status = 128 + signal;
        break;
      }
      if (!ctx_.out.ok()) break;
      if (!readOne(images[done])) {
        status = exitcode::kFailure;
        break;
      }
      if (!pending_.empty() && Clock::now() - groupStart_ >= kGroupWindow && !commit()) {
        status = exitcode::kFailure;
        ++done;
        break;
      }
      progress_.update(done + 1);
    }
    if (!commit()) status = exitcode::kFailure;
    tally_.notRead += images.size() - std::min(done, images.size());
    progress_.update(done, true);
    progress_.clear();
    summary();
    if (status == exitcode::kOk && tally_.failed > 0) status = exitcode::kFailure;
    return status;
  }

 private:
  struct Read {
    std::string line;  // what standard output says of it once committed
    size_t entries = 0;
  };

  void problem(const std::string& image, const std::string& what) {
    progress_.clear();
    reportProblem(ctx_, kName, printableHostText(image) + ": " + what);
  }

  // One image. False when the scan must stop (the catalog's limit).
  bool readOne(const ImageName& name) {
    const std::string image = name.shown();
    const DisketteRead disk = readDisketteImage(name.path, {}, name.member);
    if (disk.status != DisketteStatus::kReady) {
      std::error_code ec;
      const bool exists = fs::exists(name.path, ec);
      problem(image, !exists                                     ? "no such file"
                     : disk.status == DisketteStatus::kReadError ? "read error"
                     : disk.tooLarge                             ? "unpacks to more than 16 MB - not read"
                                                                 : "not a FAT12/FAT16 diskette image");
      ++tally_.failed;
      return true;
    }
    const DisketteListing listing = listRootDirectory(disk.volume.root, kDefaultDosMajorVersion);
    if (listing.entries.empty()) {
      problem(image, "no files on this diskette - bypassed");
      ++tally_.bypassed;
      return true;
    }
    const long total = catalog_.counts().totalCount + static_cast<long>(pendingEntries());
    if (total >= kRefuseDisketteAtTotal || total + static_cast<long>(listing.entries.size()) + 1 > kMaxTotalCount) {
      problem(image, "another diskette could carry " + shown_ + " past " + std::to_string(kMaxTotalCount) +
                         " entries - scan stopped");
      return false;
    }
    std::string label = catalogLabelOf(listing);
    const bool hadLabel = !label.empty();
    if (!hadLabel && labelFromName_) label = labelFromImageName(name);
    label = fitLeft(label, 11);

    if (pending_.empty()) groupStart_ = Clock::now();
    const std::vector<CatalogRecord> records = disketteEntries(listing.entries, label);
    pending_.insert(pending_.end(), records.begin(), records.end());
    const std::string shownLabel = trimRight(label).empty() ? "(no label)" : utf8FromCp437(trimRight(label));
    reads_.push_back({printableHostText(image) + ": " + shownLabel + ", " +
                          std::to_string(listing.entries.size()) + " files, " +
                          std::to_string(byteTotal(listing)) + " bytes" +
                          (hadLabel || !labelFromName_ ? "" : " (label from the file name)") + "\n",
                      records.size()});
    return true;
  }

  size_t pendingEntries() const { return pending_.size(); }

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
    const HeaderCounts& c = catalog_.counts();
    std::string line = "Catalogued " + std::to_string(tally_.catalogued) + " diskettes (" +
                       std::to_string(tally_.entriesAdded) + " entries) into " + printableHostText(shown_);
    if (tally_.failed > 0) line += "; " + std::to_string(tally_.failed) + " failed";
    if (tally_.bypassed > 0) line += "; " + std::to_string(tally_.bypassed) + " bypassed (no files)";
    if (tally_.notRead > 0) line += "; " + std::to_string(tally_.notRead) + " not catalogued";
    line += ". It holds " + std::to_string(c.labelCount) + " diskettes, " + std::to_string(c.filenameCount) +
            " files, " + std::to_string(c.totalCount) + " entries.\n";
    ctx_.out.write(line);
    ctx_.out.flush();
  }

  CliContext& ctx_;
  Catalog& catalog_;
  std::string shown_;
  bool labelFromName_;
  Progress progress_;
  Tally tally_;
  std::vector<CatalogRecord> pending_;
  std::vector<Read> reads_;
  Clock::time_point groupStart_{};
};

}  // namespace

int runScan(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{"Append diskette images to a catalog, as the R command reads diskettes.", "dirkeep scan"};
  prepareParser(app);
  std::string catalogArg;
  std::vector<std::string> given;
  bool labelFromName = false;
  app.add_option("CATALOG", catalogArg, "B:XYZ (drive B, DKEEPFIL.XYZ) or a path to a DKEEPFIL.XYZ file")
      ->required();
  app.add_option(
         "IMAGE", given,
         "Diskette images (raw, ImageDisk, TeleDisk, CopyQM), archives of them (.zip .7z .tar .gz), or "
         "folders of both (taken in name order)")
      ->required();
  app.add_flag("--label-from-name", labelFromName,
               "A diskette without a volume label gets the image's file name as its label");
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;

  CatalogName name;
  std::string problem;
  if (!parseCatalogName(catalogArg, name, problem)) return usageProblem(ctx, kName, problem);
  OpenedCatalog opened;
  Status s = openNamedCatalog(name, ctx.drives, CatalogUse::CreateIfMissing, CatalogAccess::Write, opened);
  if (s.isOk()) s = opened.catalog->checkAppendable();
  if (!s.isOk()) {
    reportProblem(ctx, kName, describeFailure(s, name.shown));
    return exitcode::kFailure;
  }
  std::vector<std::string> emptyFolders;
  const std::vector<ImageName> images = expandImages(given, emptyFolders);
  for (const std::string& folder : emptyFolders)
    reportProblem(
        ctx, kName,
        printableHostText(folder) + (fs::is_directory(folder) ? ": no diskette images in this folder"
                                                              : ": no diskette images in this archive"));
  Scan scan(ctx, *opened.catalog, name.shown, labelFromName, images.size());
  const int status = scan.run(images);
  return status == exitcode::kOk && !emptyFolders.empty() ? exitcode::kFailure : status;
}

}  // namespace dk
