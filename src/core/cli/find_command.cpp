#include "cli/find_command.h"

#include <optional>

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/dos_pattern.h"
#include "listing/entry_line.h"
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

// Whether every word stands in one of the four user fields.
bool userFieldsHold(const CatalogRecord& r, const std::vector<std::string>& words) {
  const std::string fields[] = {upcaseEntry(r.view(field::categoryCode)),
                                upcaseEntry(r.view(field::description)), upcaseEntry(r.view(field::partOf)),
                                upcaseEntry(r.view(field::origin))};
  for (const std::string& w : words) {
    bool found = false;
    for (const std::string& f : fields) found = found || f.find(w) != std::string::npos;
    if (!found) return false;
  }
  return true;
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
  std::optional<DosPattern> pattern;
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
    std::string bytes;
    if (!cp437FromUtf8(positionals.front(), bytes))
      return usageProblem(ctx, kName, "PATTERN: a character the PC set does not have");
    pattern = parseDosPattern(bytes, problem);
    if (!pattern) return usageProblem(ctx, kName, "PATTERN " + positionals.front() + ": " + problem);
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
  EntryOutput out(ctx.out, format.format(), {"catalog"}, format.cells());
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
    std::vector<NumberedRecord> entries;
    if (!readCountedEntries(ctx, kName, name, *opened.catalog, entries)) status = exitcode::kFailure;
    for (const NumberedRecord& e : entries) {
      const CatalogRecord& r = e.record;
      const bool hit =
          byText ? userFieldsHold(r, words)
                 : !r.isVolumeLabelRecord() && dosPatternMatches(*pattern, r.view(field::entryName));
      if (!hit) continue;
      out.entry(r, e.number, shown + ": " + utf8FromCp437(entryLines(r, LineForm::Paper).front().text),
                {shown});
    }
  }
  out.end();
  return status;
}

}  // namespace dk
