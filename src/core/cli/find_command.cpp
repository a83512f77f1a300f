#include "cli/find_command.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/found_rows.h"
#include "deep_index/catalog_index.h"
#include "listing/entry_line.h"
#include "text/name_pattern.h"
#include "text/text.h"

namespace dk {

namespace {

constexpr std::string_view kName = "find";

// The words of `text` (blank-separated), upper case.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(upcaseEntry(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// Whether every word stands in one of the four user fields, without regard to
// case. The fields (the record's annotation) are upper-cased once, in place.
bool userFieldsHold(const CatalogRecord& r, const std::vector<std::string>& words) {
  const std::string_view annotation = r.view(field::annotation);
  // Most entries carry no annotation, and blanks hold no word.
  if (annotation.find_first_not_of(' ') == std::string_view::npos) return false;
  std::array<char, field::annotation.width> upper;
  std::transform(annotation.begin(), annotation.end(), upper.begin(), asciiUpper);
  const std::string_view all(upper.data(), upper.size());
  auto inField = [&](Field f) {
    return all.substr(static_cast<size_t>(f.offset - field::annotation.offset), static_cast<size_t>(f.width));
  };
  const std::string_view fields[] = {inField(field::categoryCode), inField(field::description),
                                     inField(field::partOf), inField(field::origin)};
  for (const std::string& w : words) {
    bool found = false;
    for (std::string_view f : fields) found = found || f.find(w) != std::string_view::npos;
    if (!found) return false;
  }
  return true;
}

// How entries are looked for: in the trees the deep index holds (the files
// found, and the diskettes whose image matched), and among the root records
// of a diskette it holds no tree of.
struct TreeSearch {
  std::function<Status(DeepIndex&, const std::vector<DisketteKey>&, std::vector<FoundEntry>&,
                       std::vector<FoundImage>&)>
      inIndex;
  std::function<bool(const CatalogRecord&)> inRecords;
};

// The entries of one catalog's diskettes that `search` finds, at any depth:
// from the deep index for a diskette it holds the tree of (a root entry as
// its catalog record, with what the tree adds; a diskette whose image
// matched as its volume-label record), from the catalog's records for any
// other. A deep index that cannot be read (`s`, from opening it) is told,
// and the catalog's records serve alone.
void findInTrees(CliContext& ctx, const std::string& shown, DeepIndex* index, Status s,
                 const std::vector<NumberedRecord>& entries, const TreeSearch& search,
                 const std::function<void(const CatalogRecord&, int, const FoundEntry*)>& recordHit,
                 const std::function<void(const CatalogRecord&, int, const FoundImage&)>& imageHit,
                 EntryOutput& out, const std::function<std::string(const FoundEntry&)>& lineEnd) {
  std::vector<bool> have;  // by diskette: whether the index holds its tree (none without an index)
  std::vector<FoundEntry> hits;
  std::vector<FoundImage> images;
  if (s.isOk() && index != nullptr) {
    // The diskettes' keys, to pair them with the trees, only where there are trees.
    std::vector<CatalogRecord> records;
    records.reserve(entries.size());
    for (const NumberedRecord& e : entries) records.push_back(e.record);
    const std::vector<DisketteKey> keys = disketteKeys(records);
    have.assign(keys.size(), false);
    s = index->hasTrees(keys, have);
    if (s.isOk()) s = search.inIndex(*index, keys, hits, images);
  }
  if (!s.isOk()) {
    reportProblem(ctx, kName, "warning: " + printableHostText(s.toString()) + " - root entries only");
    have.clear();
    hits.clear();
    images.clear();
  }
  size_t h = 0, d = 0, first = 0, im = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].record.isVolumeLabelRecord()) continue;  // a diskette ends with its label record
    if (d < have.size() && have[d]) {
      const std::string label = utf8FromCp437(trimRight(entries[i].record.view(field::volumeLabel)));
      for (; h < hits.size() && hits[h].diskette == d; ++h) {
        const FoundEntry& hit = hits[h];
        const NumberedRecord* record = rootRecordOf(std::span(entries).subspan(first, i - first), hit.entry);
        if (record != nullptr) {
          recordHit(record->record, record->number, &hit);
        } else {
          const std::string line = treeLine(shown, label, hit) + lineEnd(hit);
          if (out.wantsRows()) {
            out.row(treeRow(shown, label, hit), line);
          } else {
            out.textOnly(line);
          }
        }
      }
      for (; im < images.size() && images[im].diskette == d; ++im)
        imageHit(entries[i].record, entries[i].number, images[im]);
    } else {
      for (size_t k = first; k < i; ++k)
        if (search.inRecords(entries[k].record)) recordHit(entries[k].record, entries[k].number, nullptr);
    }
    while (h < hits.size() && hits[h].diskette <= d) ++h;
    while (im < images.size() && images[im].diskette <= d) ++im;
    first = i + 1;
    ++d;
  }
}

}  // namespace

int runFind(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{"Find entries by DOS file name pattern (*.COM, GAME?.*), or by words in the user fields.",
               "dirkeep find"};
  prepareParser(app);
  std::vector<std::string> positionals;
  std::string text;
  std::string drive = "B";
  FormatFlags format;
  app.add_option(
      "ARGS", positionals,
      "PATTERN (not with --text or --hash), then CATALOG...: B:XYZ or paths to DKEEPFIL.XYZ files");
  CLI::Option* byWords =
      app.add_option("--text", text,
                     "Entries whose category, description, part of or origin hold all these words")
          ->type_name("WORDS");
  std::string hashText;
  app.add_option("--hash", hashText,
                 "Files at any depth, and images, whose CRC32 (8 digits), or MD5 or SHA-1 (its first 8 "
                 "to 40 hex digits), this is; diskettes read with scan --hash")
      ->type_name("HEX")
      ->excludes(byWords);
  app.add_option("--catalog-drive", drive, "The drive whose catalogs are searched when none is named")
      ->type_name("X")
      ->capture_default_str();
  addFormatFlags(app, format);
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;

  const bool byText = app.count("--text") > 0;
  const bool byHash = app.count("--hash") > 0;
  std::optional<DigestPrefix> digest;
  std::optional<NamePattern> pattern;
  std::vector<std::string> words;
  std::string problem;
  if (byText) {
    std::string bytes;
    if (!cp437FromUtf8(text, bytes))
      return usageProblem(ctx, kName, "--text: a character the PC set does not have");
    words = wordsOf(bytes);
    if (words.empty()) return usageProblem(ctx, kName, "--text: no words to look for");
  } else if (byHash) {
    digest = DigestPrefix::parse(hashText);
    if (!digest)
      return usageProblem(ctx, kName,
                          "--hash " + printableHostText(hashText) +
                              ": expected 8 to 40 hex digits (a CRC32, or the start of an MD5 or SHA-1)");
  } else {
    if (positionals.empty()) return usageProblem(ctx, kName, "PATTERN is required");
    const std::string& typed = positionals.front();
    if (typed.empty() || printableHostText(typed) != typed)
      return usageProblem(ctx, kName, "PATTERN: empty, or holding a control character");
    // A pattern matches names at any depth, never a path: no separator in it.
    for (char separator : {'/', '\\'})
      if (typed.find(separator) != std::string::npos)
        return usageProblem(ctx, kName,
                            "PATTERN " + typed + ": a name pattern cannot hold '" + separator + "'");
    pattern.emplace(typed);
    positionals.erase(positionals.begin());
  }
  const char driveLetter = drive.size() == 1 ? asciiUpper(drive[0]) : '\0';
  if (!DriveMap::validLetter(driveLetter))
    return usageProblem(ctx, kName, "--catalog-drive " + drive + ": the drive letter must be one of A to F");
  std::vector<CatalogName> catalogs;
  bool usage = false;
  if (!catalogsToRead(positionals, driveLetter, ctx.drives, catalogs, problem, usage)) {
    if (usage) return usageProblem(ctx, kName, problem);
    reportProblem(ctx, kName, problem);
    return exitcode::kFailure;
  }

  int status = exitcode::kOk;
  EntryOutput out(ctx.out, format.format(), {"catalog"}, format.cells(), foundColumns());
  out.begin();
  std::vector<NumberedRecord> entries;  // one catalog's at a time, in room kept for the next
  for (const CatalogName& name : catalogs) {
    if (const int signal = ctx.endSignal(); signal != 0) return 128 + signal;
    if (!ctx.out.ok()) break;
    OpenedCatalog opened;
    if (!openForReading(ctx, kName, name, opened)) {
      status = exitcode::kFailure;
      continue;
    }
    const std::string shown = printableHostText(name.shown);
    // By contents, a text line ends with the SHA-1 of what matched.
    auto lineEnd = [&](const FoundEntry& hit) {
      return byHash && hit.entry.digests ? "  " + hit.entry.digests->sha1Hex() : std::string();
    };
    auto recordHit = [&](const CatalogRecord& r, int number, const FoundEntry* inTree) {
      std::string line = shown + ": " + utf8FromCp437(entryLines(r, LineForm::Paper).front().text);
      if (inTree != nullptr && !inTree->entry.longName.empty() &&
          inTree->entry.longName != inTree->entry.name)
        line = trimRight(line) + "  " + printableHostText(inTree->entry.longName);
      if (inTree != nullptr && byHash) line = trimRight(line) + lineEnd(*inTree);
      if (out.wantsRows()) {
        out.row(recordRow(shown, r, number, inTree), line);
      } else {
        out.textOnly(line);  // no row's fields made for a line
      }
    };
    // A diskette whose image matched: its volume-label record, the line saying which bytes.
    auto imageHit = [&](const CatalogRecord& r, int number, const FoundImage& image) {
      const std::string line =
          trimRight(shown + ": " + utf8FromCp437(entryLines(r, LineForm::Paper).front().text)) +
          (image.sectors ? "  its image's sectors " : "  its image as stored ") + image.digests.sha1Hex();
      out.row(recordRow(shown, r, number, nullptr), line);
    };
    if (byText) {
      const Status read = forEachCountedEntry(*opened.catalog, [&](int number, const CatalogRecord& r) {
        if (userFieldsHold(r, words)) recordHit(r, number, nullptr);
        return true;
      });
      if (!entriesWereRead(ctx, kName, name, read)) status = exitcode::kFailure;
      continue;
    }
    std::unique_ptr<DeepIndex> deepIndex;
    const Status indexOpened = openIndexFor(*opened.catalog, *opened.files, false, deepIndex);
    if (indexOpened.isOk() && !deepIndex && !byHash) {
      // No deep index: each record is looked at where it is read.
      std::string room;
      const Status read = forEachCountedEntry(*opened.catalog, [&](int number, const CatalogRecord& r) {
        if (pattern->matches("", shortNameOfRecord(r, room))) recordHit(r, number, nullptr);
        return true;
      });
      if (!entriesWereRead(ctx, kName, name, read)) status = exitcode::kFailure;
      continue;
    }
    if (!readCountedEntries(ctx, kName, name, *opened.catalog, entries)) {
      status = exitcode::kFailure;
      continue;
    }
    TreeSearch search;
    bool anyHashed = false;
    if (byHash) {
      search.inIndex = [&](DeepIndex& index, const std::vector<DisketteKey>& keys,
                           std::vector<FoundEntry>& hits, std::vector<FoundImage>& images) {
        std::vector<bool> hashed;
        Status s = index.hashedTrees(keys, hashed);
        anyHashed = std::find(hashed.begin(), hashed.end(), true) != hashed.end();
        return s.isOk() ? index.findDigest(keys, *digest, hits, images) : s;
      };
      search.inRecords = [](const CatalogRecord&) { return false; };  // the catalog keeps no digests
    } else {
      search.inIndex = [&](DeepIndex& index, const std::vector<DisketteKey>& keys,
                           std::vector<FoundEntry>& hits,
                           std::vector<FoundImage>&) { return index.find(keys, *pattern, hits); };
      search.inRecords = [&, room = std::string()](const CatalogRecord& r) mutable {
        return pattern->matches("", shortNameOfRecord(r, room));
      };
    }
    findInTrees(ctx, shown, deepIndex.get(), indexOpened, entries, search, recordHit, imageHit, out, lineEnd);
    // Nothing to find by contents: told, as no failure.
    if (byHash && !anyHashed) reportProblem(ctx, kName, "no diskette of " + shown + " was read with --hash");
  }
  out.end();
  return status;
}

}  // namespace dk
