/*
 * Resolves a catalog name and a volume label to one diskette and writes its tree as text or JSON.
 * The catalog's counted records decide whether exactly one diskette carries the label; none or
 * several end the command with a failure before the deep index is consulted. A diskette's position
 * among the label records links the two sources, because the same position selects its tree from
 * the index. Where no tree stands at that position, one is built from the diskette's root records
 * instead.
 */
#include "cli/tree_command.h"

#include <cstdio>
#include <optional>

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/entry_fields.h"
#include "cli/found_rows.h"
#include "cli/tree_text.h"
#include "deep_index/catalog_index.h"
#include "text/text.h"

namespace dk {

namespace {

constexpr std::string_view kName = "tree";

// The diskettes of the catalog: the record number of each one's volume-label record, in order.
std::vector<int> labelRecords(const std::vector<NumberedRecord>& entries) {
  std::vector<int> out;
  // The position of a label in this list later picks the diskette's tree, so record order must be
  // kept and no label skipped.
  for (const NumberedRecord& e : entries)
    if (e.record.isVolumeLabelRecord()) out.push_back(e.number);
  return out;
}

// The root entries the catalog holds for the diskette whose label record is `labelAt`.
IndexedDiskette rootOnly(const std::vector<NumberedRecord>& entries, int labelAt) {
  IndexedDiskette d;
  // labelAt must be the number of a label record in entries, since entries[i] is read after the
  // search without another check.
  size_t i = 0;
  while (i < entries.size() && entries[i].number != labelAt) ++i;
  // A diskette's records stand before its label record, so its first one is found by walking back
  // to the previous label or to the start. With labels at positions 4 and 7, the second diskette
  // holds positions 5 and 6.
  size_t first = i;
  while (first > 0 && !entries[first - 1].record.isVolumeLabelRecord()) --first;
  d.label = utf8FromCp437(trimRight(entries[i].record.view(field::volumeLabel)));
  for (size_t k = first; k < i; ++k) {
    const CatalogRecord& r = entries[k].record;
    IndexedEntry e;
    e.name = shortNameOfRecord(r);
    // An extension of three dots marks a subdirectory in the catalog; bit 0x10 is what the tree
    // writers test to show it as one.
    if (r.view(field::fileExt) == "...") e.attributes = 0x10;
    // The six digits the record keeps (textToNumber holds only 16 bits).
    for (char c : r.view(field::sizeText))
      if (c >= '0' && c <= '9') e.size = e.size * 10 + static_cast<uint32_t>(c - '0');
    d.entries.push_back(std::move(e));
  }
  return d;
}

}  // namespace

int runTree(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{
      "One diskette's whole tree: subdirectories, long names, true sizes, and where it was read from.",
      "dirkeep tree"};
  prepareParser(app);
  std::string catalogArg, labelArg;
  bool json = false;
  app.add_option("CATALOG", catalogArg, "B:XYZ, or a path to a DKEEPFIL.XYZ file")->required();
  app.add_option("LABEL", labelArg, "The diskette's volume label")->required();
  app.add_flag("--json", json, "One JSON object: the diskette and every entry of its tree");
  bool hashes = false;
  app.add_flag("--hash", hashes,
               "The digests of a diskette read with scan --hash: the image's, and each file's SHA-1 (all "
               "three in --json)");
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;

  CatalogName name;
  std::string problem;
  if (!parseCatalogName(catalogArg, name, problem)) return usageProblem(ctx, kName, problem);
  std::string labelBytes;
  if (!cp437FromUtf8(labelArg, labelBytes))
    return usageProblem(ctx, kName, "LABEL: a character the PC set does not have");
  // The typed label is converted, trimmed and upcased first, so that case and trailing blanks on
  // the command line do not matter.
  const std::string wanted = upcaseEntry(trimRight(labelBytes));
  OpenedCatalog opened;
  if (!openForReading(ctx, kName, name, opened)) return exitcode::kFailure;
  std::vector<NumberedRecord> entries;
  if (!readCountedEntries(ctx, kName, name, *opened.catalog, entries)) return exitcode::kFailure;

  const std::vector<int> labels = labelRecords(entries);
  std::vector<size_t> matches;
  for (size_t d = 0; d < labels.size(); ++d) {
    // Entry records are numbered from 2, so the number minus 2 is the position in entries: record
    // 6 is entries[4].
    const CatalogRecord& r = entries[static_cast<size_t>(labels[d] - 2)].record;
    if (trimRight(r.view(field::volumeLabel)) == wanted) matches.push_back(d);
  }
  const std::string shown = printableHostText(name.shown);
  if (matches.empty()) {
    reportProblem(ctx, kName, shown + ": no diskette is labelled " + printableHostText(labelArg));
    return exitcode::kFailure;
  }
  if (matches.size() > 1) {
    std::string records;
    for (size_t m : matches) records += (records.empty() ? "" : ", ") + std::to_string(labels[m]);
    reportProblem(ctx, kName,
                  shown + ": " + std::to_string(matches.size()) + " diskettes are labelled " +
                      printableHostText(labelArg) + " (records " + records + ")");
    return exitcode::kFailure;
  }
  std::vector<DisketteKey> keys;
  std::vector<std::optional<IndexedDiskette>> trees;
  if (Status s = catalogTrees(*opened.catalog, *opened.files, keys, trees); !s.isOk()) {
    // The catalog stands without its index: its root entries are shown, and why.
    reportProblem(ctx, kName, "warning: " + printableHostText(s.toString()));
    trees.assign(labels.size(), std::nullopt);
  }
  const size_t d = matches.front();
  // After a failed index read every slot is empty, and the bound covers a trees vector shorter
  // than the label list; both lead to the root records.
  const bool fromIndex = d < trees.size() && trees[d].has_value();
  const IndexedDiskette diskette = fromIndex ? *trees[d] : rootOnly(entries, labels[d]);
  ctx.out.write(json ? treeJson(shown, labels[d], diskette, fromIndex, hashes)
                     : treeText(shown, labels[d], diskette, fromIndex, hashes));
  return exitcode::kOk;
}

}  // namespace dk
