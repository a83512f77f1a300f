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

// The entries of one catalog's diskettes whose long or 8.3 name `pattern`
// matches, at any depth: from the deep index for a diskette it holds the tree
// of (a root entry as its catalog record, with what the tree adds), from the
// catalog's records for any other. A deep index that cannot be read is told,
// and the catalog's records serve alone.
void findInTrees(CliContext& ctx, const std::string& shown, const Catalog& catalog, DosFiles& files,
                 const std::vector<NumberedRecord>& entries, const NamePattern& pattern,
                 const std::function<void(const CatalogRecord&, int, const FoundEntry*)>& recordHit,
                 EntryOutput& out) {
  std::vector<CatalogRecord> records;
  records.reserve(entries.size());
  for (const NumberedRecord& e : entries) records.push_back(e.record);
  const std::vector<DisketteKey> keys = disketteKeys(records);
  std::vector<bool> have(keys.size(), false);
  std::vector<FoundEntry> hits;
  std::unique_ptr<DeepIndex> index;
  Status s = openIndexFor(catalog, files, false, index);
  if (s.isOk() && index) {
    s = index->hasTrees(keys, have);
    if (s.isOk()) s = index->find(keys, pattern, hits);
  }
  if (!s.isOk()) {
    reportProblem(ctx, kName, "warning: " + printableHostText(s.toString()) + " - root entries only");
    have.assign(keys.size(), false);
    hits.clear();
  }
  size_t h = 0, d = 0, first = 0;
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
          out.row(treeRow(shown, label, hit), treeLine(shown, label, hit));
        }
      }
    } else {
      for (size_t k = first; k < i; ++k)
        if (pattern.matches("", shortNameOfRecord(entries[k].record)))
          recordHit(entries[k].record, entries[k].number, nullptr);
    }
    while (h < hits.size() && hits[h].diskette <= d) ++h;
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
  app.add_option("ARGS", positionals,
                 "PATTERN (not with --text), then CATALOG...: B:XYZ or paths to DKEEPFIL.XYZ files");
  app.add_option("--text", text,
                 "Entries whose category, description, part of or origin hold all these words")
      ->type_name("WORDS");
  app.add_option("--catalog-drive", drive, "The drive whose catalogs are searched when none is named")
      ->type_name("X")
      ->capture_default_str();
  addFormatFlags(app, format);
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;

  const bool byText = app.count("--text") > 0;
  std::optional<NamePattern> pattern;
  std::vector<std::string> words;
  std::string problem;
  if (byText) {
    std::string bytes;
    if (!cp437FromUtf8(text, bytes))
      return usageProblem(ctx, kName, "--text: a character the PC set does not have");
    words = wordsOf(bytes);
    if (words.empty()) return usageProblem(ctx, kName, "--text: no words to look for");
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
  for (const CatalogName& name : catalogs) {
    if (const int signal = ctx.endSignal(); signal != 0) return 128 + signal;
    if (!ctx.out.ok()) break;
    OpenedCatalog opened;
    if (!openForReading(ctx, kName, name, opened)) {
      status = exitcode::kFailure;
      continue;
    }
    const std::string shown = printableHostText(name.shown);
    auto recordHit = [&](const CatalogRecord& r, int number, const FoundEntry* inTree) {
      std::string line = shown + ": " + utf8FromCp437(entryLines(r, LineForm::Paper).front().text);
      if (inTree != nullptr && !inTree->entry.longName.empty() &&
          inTree->entry.longName != inTree->entry.name)
        line = trimRight(line) + "  " + printableHostText(inTree->entry.longName);
      out.row(recordRow(shown, r, number, inTree), line);
    };
    if (byText) {
      const Status read = forEachCountedEntry(*opened.catalog, [&](int number, const CatalogRecord& r) {
        if (userFieldsHold(r, words)) recordHit(r, number, nullptr);
        return true;
      });
      if (!entriesWereRead(ctx, kName, name, read)) status = exitcode::kFailure;
      continue;
    }
    std::vector<NumberedRecord> entries;
    if (!readCountedEntries(ctx, kName, name, *opened.catalog, entries)) {
      status = exitcode::kFailure;
      continue;
    }
    findInTrees(ctx, shown, *opened.catalog, *opened.files, entries, *pattern, recordHit, out);
  }
  out.end();
  return status;
}

}  // namespace dk
