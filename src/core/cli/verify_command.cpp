#include "cli/verify_command.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/diskette_match.h"
#include "cli/entry_fields.h"
#include "cli/image_pile.h"
#include "cli/image_reading.h"
#include "cli/tree_changes.h"
#include "deep_index/catalog_index.h"
#include "text/text.h"

namespace dk {

namespace {

constexpr std::string_view kName = "verify";

// The stored size text without its blanks.
std::string trimmedSize(const CatalogRecord& r) {
  const std::string s = trimRight(r.view(field::sizeText));
  const size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? "" : s.substr(first);
}

// "123 bytes, 1985-01-05 15:05"
std::string fileFacts(const CatalogRecord& r) {
  std::string facts = countedText(trimmedSize(r), "byte", "bytes");
  const std::string date = isoDateOf(r.view(field::dateText)), time = clockTimeOf(r.view(field::timeText));
  if (!date.empty()) facts += ", " + date;
  if (!time.empty()) facts += " " + time;
  return facts;
}

// "size 100 -> 2000, date 1985-01-05 -> 1986-02-01"
std::string whatChanged(const FileChange& c) {
  std::string what;
  auto add = [&what](const char* name, const std::string& before, const std::string& now) {
    if (before == now) return;
    what += (what.empty() ? "" : ", ") + std::string(name) + " " + (before.empty() ? "none" : before) +
            " -> " + (now.empty() ? "none" : now);
  };
  add("size", trimmedSize(c.before), trimmedSize(c.now));
  add("date", isoDateOf(c.before.view(field::dateText)), isoDateOf(c.now.view(field::dateText)));
  add("time", clockTimeOf(c.before.view(field::timeText)), clockTimeOf(c.now.view(field::timeText)));
  return what;
}

struct Tally {
  size_t unchanged = 0, changed = 0, missing = 0, ambiguous = 0, failed = 0;
};

struct VerifyOptions {
  bool labelFromName = false;
  bool hash = false;  // --hash: every image read with its contents hashed
};

class Verify {
 public:
  Verify(CliContext& ctx, const OpenedCatalog& opened, const std::string& shown, const VerifyOptions& options)
      : ctx_(ctx),
        shown_(printableHostText(shown)),
        options_(options),
        diskettes_(countedEntries(*opened.catalog)) {
    openIndex(opened);
  }

  // Every diskette of the file `path`, in turn; the signal that ended it, or 0.
  int file(const std::string& path) {
    int ended = 0;
    bool first = true;  // the caller asked before the file
    (void)readImagesIn(path, ImageReadOptions{options_.labelFromName, hashing_}, ctx_.hostFiles(),
                       [&](const std::string& image, ImageRead& read) {
                         if (!std::exchange(first, false)) {
                           if (const int signal = ctx_.endSignal(); signal != 0) {
                             ended = signal;
                             return NextImage::StopBefore;
                           }
                           if (!ctx_.out.ok()) return NextImage::StopBefore;
                         }
                         one(image, read);
                         return NextImage::Go;
                       });
    return ended;
  }

  void one(const std::string& image, const ImageRead& read) {
    const std::string head = printableHostText(shownImage(image)) + ": " + shownLabel(read.label);
    if (read.outcome != ImageRead::Outcome::Read) {
      reportProblem(ctx_, kName, printableHostText(shownImage(image)) + ": " + read.problem);
      ++tally_.failed;
      return;
    }
    if (std::optional<size_t> same = diskettes_.findSame(read.diskette, read.ownLabel)) {
      if (std::optional<IndexedDiskette> tree = treeOf(*same)) {
        sameBelowTheRoot(*same, tree, read);
        return compare(head, *same, *tree, read);
      }
      ++tally_.unchanged;
      write(head + ", " + where(*same, read) + ": unchanged");
      notCompared(false);
      return;
    }
    if (trimRight(read.label).empty()) {
      ++tally_.missing;
      write(head + ": no diskette in " + shown_ + " holds these files (it has no label to find it by)");
      return;
    }
    const std::vector<size_t> holders = diskettes_.withLabel(read.label);
    if (holders.empty()) {
      ++tally_.missing;
      write(head + ": not in " + shown_);
      return;
    }
    if (holders.size() > 1) {
      std::string records;
      for (size_t d : holders)
        records += (records.empty() ? "" : ", ") + std::to_string(diskettes_.lastRecordOf(d));
      ++tally_.ambiguous;
      write(head + ": ambiguous - the label is on " + std::to_string(holders.size()) + " diskettes in " +
            shown_ + " (records " + records + ")");
      return;
    }
    if (std::optional<IndexedDiskette> tree = treeOf(holders.front()))
      return compare(head, holders.front(), *tree, read);
    const DisketteChanges c = compareFiles(diskettes_.at(holders.front()), read.diskette);
    ++tally_.changed;
    write(head + ", " + where(holders.front(), read) + ": " + std::to_string(c.added.size()) + " added, " +
          std::to_string(c.removed.size()) + " removed, " + std::to_string(c.changed.size()) + " changed");
    for (const CatalogRecord& r : c.added) write("  added   " + shownFileName(r) + " (" + fileFacts(r) + ")");
    for (const CatalogRecord& r : c.removed)
      write("  removed " + shownFileName(r) + " (" + fileFacts(r) + ")");
    for (const FileChange& f : c.changed) write("  changed " + shownFileName(f.now) + ": " + whatChanged(f));
    notCompared(false);
  }

  // Of the diskettes with the same label and root entries as `read` (one
  // catalogued again), the first whose whole tree is the same, in place of
  // `d` and its tree when d's is not.
  void sameBelowTheRoot(size_t& d, std::optional<IndexedDiskette>& tree, const ImageRead& read) {
    if (read.ownLabel.empty() || compareTrees(*tree, read.tree).none()) return;
    const std::string files = fileEntriesKey(read.diskette);
    for (size_t other : diskettes_.withLabel(read.label)) {
      if (other == d || fileEntriesKey(diskettes_.at(other)) != files) continue;
      std::optional<IndexedDiskette> otherTree = treeOf(other);
      if (!otherTree || !compareTrees(*otherTree, read.tree).none()) continue;
      d = other;
      tree = std::move(otherTree);
      return;
    }
  }

  // Diskette d as its tree in the index holds it against the tree read now, at any depth.
  void compare(const std::string& head, size_t d, const IndexedDiskette& catalogued, const ImageRead& read) {
    const IndexedDiskette& now = read.tree;
    const TreeChanges c = compareTrees(catalogued, now);
    if (c.none()) {
      ++tally_.unchanged;
      write(head + ", " + where(d, read) + ": unchanged" + (c.contentsCompared ? " (contents checked)" : ""));
    } else {
      ++tally_.changed;
      write(head + ", " + where(d, read) + ": " + std::to_string(c.added.size()) + " added, " +
            std::to_string(c.removed.size()) + " removed, " + std::to_string(c.changed.size()) + " changed");
    }
    for (size_t i : c.added) {
      const IndexedEntry& e = now.entries[i];
      write("  added   " + shownEntry(now, i) + " (" + entryFacts(now, i) +
            (e.unreadable.empty() ? "" : "; cannot be read: " + printableHostText(e.unreadable)) + ")");
    }
    for (size_t i : c.removed)
      write("  removed " + shownEntry(catalogued, i) + " (" + entryFacts(catalogued, i) + ")");
    for (const TreeChange& f : c.changed) write("  changed " + shownEntry(now, f.now) + ": " + f.what);
    for (size_t i : c.stillUnreadable)
      write("  unreadable " + shownEntry(now, i) + ": " + printableHostText(now.entries[i].unreadable) +
            " (so when catalogued too)");
    if (!c.imageChange.empty()) write("  image changed, though no file did: " + c.imageChange);
    notCompared(c.contentsCompared);
  }

  // The summary; the exit status.
  int finish() {
    const size_t all = tally_.unchanged + tally_.changed + tally_.missing + tally_.ambiguous + tally_.failed;
    std::string line = "Verified " + counted(static_cast<long>(all), "diskette", "diskettes") + " against " +
                       shown_ + ": " + std::to_string(tally_.unchanged) + " unchanged, " +
                       std::to_string(tally_.changed) + " changed, " + std::to_string(tally_.missing) +
                       " not in the catalog";
    if (tally_.ambiguous > 0) line += ", " + std::to_string(tally_.ambiguous) + " ambiguous";
    if (tally_.failed > 0) line += ", " + std::to_string(tally_.failed) + " not read";
    write(line + ".");
    return all == tally_.unchanged ? exitcode::kOk : exitcode::kFailure;
  }

 private:
  // "record 12", and the label it has in the catalog where that is another.
  std::string where(size_t d, const ImageRead& read) const {
    std::string text = "record " + std::to_string(diskettes_.lastRecordOf(d));
    if (diskettes_.at(d).label() != read.label)
      text += " (catalogued as " + shownLabel(diskettes_.at(d).label()) + ")";
    return text;
  }
  void write(const std::string& line) { ctx_.out.write(line + "\n"); }
  // With --hash, a diskette whose contents could not be compared says so.
  void notCompared(bool compared) {
    if (options_.hash && !compared) write("  contents not compared: not catalogued with --hash");
  }

  // The catalog's index, when it has one, and whether any of its trees was
  // read with hashes: then every image is read with hashes too. An index
  // that cannot be read leaves the root entries, and says so.
  void openIndex(const OpenedCatalog& opened) {
    hashing_ = options_.hash;
    std::vector<std::optional<IndexedDiskette>> diskettes;  // without their entries
    Status s = catalogKeys(*opened.catalog, keys_);
    if (s.isOk()) s = openIndexFor(*opened.catalog, *opened.files, false, index_);
    if (s.isOk() && index_) s = index_->trees(keys_, diskettes, false);
    if (!s.isOk()) return dropIndex(s);
    for (const std::optional<IndexedDiskette>& d : diskettes) hashing_ = hashing_ || (d && d->hashed);
  }
  void dropIndex(const Status& why) {
    reportProblem(ctx_, kName, "warning: " + printableHostText(why.toString()) + " - root entries only");
    index_.reset();
  }
  // The tree the index holds of diskette d, read when it is needed.
  std::optional<IndexedDiskette> treeOf(size_t d) {
    if (!index_ || d >= keys_.size()) return std::nullopt;
    std::vector<bool> wanted(keys_.size(), false);
    wanted[d] = true;
    std::vector<std::optional<IndexedDiskette>> trees;
    if (Status s = index_->trees(keys_, wanted, trees); !s.isOk()) {
      dropIndex(s);
      return std::nullopt;
    }
    return std::move(trees[d]);
  }

  CliContext& ctx_;
  std::string shown_;
  VerifyOptions options_;
  CatalogDiskettes diskettes_;
  std::vector<DisketteKey> keys_;  // of the catalog's diskettes, as the index pairs its trees
  std::unique_ptr<DeepIndex> index_;
  bool hashing_ = false;  // images are read with their contents hashed
  Tally tally_;
};

}  // namespace

int runVerify(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{
      "Whether diskette images still hold what the catalog says: the files added, removed or "
      "changed since each was catalogued.",
      "dirkeep verify"};
  prepareParser(app);
  std::string given;
  std::vector<std::string> images;
  VerifyOptions options;
  app.add_option("CATALOG", given, "B:XYZ or a path to a DKEEPFIL.XYZ file")->required();
  app.add_option("IMAGE", images,
                 "Diskette images, archives of them, or folders of both (taken in name order)")
      ->required();
  app.add_flag("--label-from-name", options.labelFromName,
               "A diskette without a volume label is looked for by its image's file name, as scan "
               "--label-from-name labels it");
  app.add_flag("--hash", options.hash,
               "Read every file's contents and the image, and compare their digests with those the "
               "catalog keeps (done without it when the catalog holds a diskette read with --hash); a "
               "diskette catalogued without them says so");
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  CatalogName name;
  std::string problem;
  if (!parseCatalogName(given, name, problem)) return usageProblem(ctx, kName, problem);
  OpenedCatalog opened;
  if (!openForReading(ctx, kName, name, opened)) return exitcode::kFailure;

  std::vector<std::string> emptyFolders;
  const ImagePile pile(images, ctx.drives, ctx.hostFiles(), emptyFolders);
  for (const std::string& line : emptyFolders) reportProblem(ctx, kName, line);
  Verify verify(ctx, opened, name.shown, options);
  int ended = 0;  // the signal that ended it
  bool unreadFolder = false;
  (void)pile.walk(
      [&](const std::string& image) {
        if (const int signal = ctx.endSignal(); signal != 0) ended = signal;
        if (ended == 0 && ctx.out.ok()) ended = verify.file(image);
        return ended == 0 && ctx.out.ok();
      },
      [&](const std::string& line) {
        reportProblem(ctx, kName, line);
        unreadFolder = true;
      });
  if (ended != 0) return 128 + ended;
  const int status = verify.finish();
  return emptyFolders.empty() && !unreadFolder ? status : exitcode::kFailure;
}

}  // namespace dk
