#include "maintenance/concatenate_catalogs.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/catalog_file.h"
#include "deep_index/catalog_index.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "maintenance/catalog_check.h"
#include "maintenance/index_notice.h"
#include "platform/dos_files.h"
#include "platform/file_stamp.h"
#include "prompt/prompt_field.h"

namespace dk {

namespace {

char catalogDriveLetter(const Program& p) {
  return p.frame.catalogDrive.empty() ? '?' : p.frame.catalogDrive[0];
}

struct Extensions {
  std::string firstInputExt, secondInputExt, outputExt;  // as typed
};

// The three prompts; false when one of them was left empty (start again).
// Esc at any of them goes to the menu.
bool askExtensions(Program& p, Extensions& ext) {
  struct Ask {
    int blanks;
    const char* which;
    std::string* into;
  } asks[] = {{15, "first  input", &ext.firstInputExt},
              {15, "second input", &ext.secondInputExt},
              {21, "output", &ext.outputExt}};
  for (const Ask& a : asks) {
    writeBlanks(p, a.blanks);
    writeText(p, std::string("Enter file extension for ") + a.which + " DKEEPFIL.***");
    p.prompt.promptValue = " ";
    p.prompt.promptLength = 3;
    promptField(p);
    if (p.prompt.promptEscaped) goToMainMenu();
    if (p.prompt.promptValue.empty() || p.prompt.promptValue.size() > 3) return false;
    *a.into = p.prompt.promptValue;
  }
  return true;
}

// A refusal: the message between blank lines, then the prompts again.
void refuse(Program& p, int blanks, const std::string& message) {
  newLine(p);
  writeBlanks(p, blanks);
  writeLine(p, message);
  beep(p);
  newLine(p);
}

struct Input {
  std::unique_ptr<Catalog> catalog;
  std::vector<CatalogRecord> entries;  // records 2 to totalCount + 1
  // The tree of each of its diskettes, in order (nullopt where its index has
  // none); `treesRead` the failure that kept its index from being read.
  std::vector<std::optional<IndexedDiskette>> trees;
  Status treesRead;
};

// The pairing of the joined catalog: each diskette of the two inputs, in
// order, with the tree it has in its input's index, under the key it has in
// the output (a diskette held by both inputs is there twice, its second
// occurrence after the first).
std::vector<RewrittenDiskette> joinedPairing(const std::vector<CatalogRecord>& joined, const Input& first,
                                             const Input& second, bool& anyTree) {
  const std::vector<DisketteKey> keys =
      disketteKeys(std::span<const CatalogRecord>(joined).subspan(1, joined.size() - 2));
  std::vector<RewrittenDiskette> pairing;
  anyTree = false;
  size_t d = 0;
  for (const Input* in : {&first, &second}) {
    for (const std::optional<IndexedDiskette>& tree : in->trees) {
      if (d >= keys.size()) break;
      anyTree = anyTree || tree.has_value();
      pairing.push_back({keys[d++], std::nullopt, tree});
    }
  }
  for (; d < keys.size(); ++d) pairing.push_back({keys[d], std::nullopt, std::nullopt});
  return pairing;
}

// Opens an input for reading and takes its counted entries. False (with the
// refusal shown) when it names no catalog or its header does not describe it.
bool readInput(Program& p, const std::string& ext, Input& in) {
  DosFiles& files = *p.platform.files;
  Status s = Catalog::open(files, catalogDriveLetter(p), ext, CatalogUse::MustExist, CatalogAccess::Read,
                           in.catalog);
  if (s.code() == Status::Code::NotFound) {
    refuse(p, 26, "NO " + p.frame.catalogDrive + ":DKEEPFIL." + ext + " ON DRIVE");
    return false;
  }
  if (s.code() == Status::Code::InUse) catalogInUse(p, s);
  raiseOnFailure(s, place::kConcatenate);
  s = checkCountsAgree(*in.catalog);
  if (s.code() == Status::Code::CountsDisagree) {
    refuse(p, 15, "Counts in " + in.catalog->dosName() + " do not agree - catalogs not joined");
    return false;
  }
  raiseOnFailure(s, place::kCatalogRead);
  const int total = in.catalog->counts().totalCount;
  in.entries.resize(static_cast<size_t>(total));
  for (int n = 2; n <= total + 1; ++n)
    raiseOnFailure(in.catalog->read(n, in.entries[static_cast<size_t>(n - 2)]), place::kCatalogRead);
  // Its trees, while its lock holds them still: an index that cannot be
  // read leaves its diskettes with their root entries in the output.
  std::vector<DisketteKey> keys;
  in.treesRead = catalogTrees(*in.catalog, files, keys, in.trees);
  if (!in.treesRead.isOk()) in.trees.assign(keys.size(), std::nullopt);
  return true;
}

void showRecord(Program& p, const CatalogRecord& r) { writeLine(p, r.view(field::recordText)); }

FileStamp stampOf(Program& p, std::string_view dosName) {
  FileError error = FileError::None;
  const std::string path = p.platform.files->hostPathFor(catalogDriveLetter(p), dosName, error, false);
  return error == FileError::None ? fileStampOf(path, p.platform.files->host()) : FileStamp{};
}

// Whether the output's name leads to the file of an input (a link, or a name
// the host's own case rules make one): then it is the same file.
bool outputIsAnInput(Program& p, const std::string& outputExt, const Input& first, const Input& second) {
  const FileStamp out = stampOf(p, "DKEEPFIL." + outputExt);
  if (!out.present) return false;
  for (const Input* in : {&first, &second}) {
    const FileStamp s = stampOf(p, in->catalog->dosName());
    if (s.present && s.device == out.device && s.inode == out.inode) return true;
  }
  return false;
}

}  // namespace

CatalogRecord joinedHeaderRecord(const HeaderCounts& first, const HeaderCounts& second) {
  CatalogRecord header = headerRecord({static_cast<int16_t>(first.labelCount + second.labelCount),
                                       static_cast<int16_t>(first.filenameCount + second.filenameCount),
                                       static_cast<int16_t>(first.totalCount + second.totalCount)});
  header.bytes[field::recordEnd.offset] = ' ';
  return header;
}

void concatenateCatalogs(Program& p) {
  if (p.platform.files == nullptr) raiseError(errcode::kDiskNotReady, place::kConcatenate);
  clearScreen(p);
  for (;;) {
    closeAllFiles(p);
    Extensions ext;
    if (!askExtensions(p, ext)) continue;
    const std::string output = upcaseEntry(ext.outputExt);
    if (output == upcaseEntry(ext.firstInputExt) || output == upcaseEntry(ext.secondInputExt)) {
      refuse(p, 25, "Output ext can't be same as input ext");
      continue;
    }
    Input first, second;
    if (!readInput(p, ext.firstInputExt, first) || !readInput(p, ext.secondInputExt, second)) continue;
    const HeaderCounts& c1 = first.catalog->counts();
    const HeaderCounts& c2 = second.catalog->counts();
    if (c1.totalCount + c2.totalCount > kMaxTotalCount) {
      refuse(p, 15, "Together more than 9,998 entries - catalogs not joined");
      continue;
    }
    if (!isValidDosExtension(ext.outputExt)) {
      refuse(p, 20, "DKEEPFIL." + ext.outputExt + " is not a valid file name");
      continue;
    }
    if (outputIsAnInput(p, output, first, second)) {
      refuse(p, 25, "Output ext can't be same as input ext");
      continue;
    }

    // An output that is not there yet is made whole at the end: until then
    // nothing stands under its name.
    std::unique_ptr<Catalog> out;
    Status s = Catalog::open(*p.platform.files, catalogDriveLetter(p), ext.outputExt, CatalogUse::MustExist,
                             CatalogAccess::Write, out);
    const bool fresh = s.code() == Status::Code::NotFound;
    if (s.code() == Status::Code::InUse) catalogInUse(p, s);
    if (!fresh) raiseOnFailure(s, place::kConcatenate);

    std::vector<CatalogRecord> joined;
    joined.reserve(first.entries.size() + second.entries.size() + 2);
    joined.push_back(joinedHeaderRecord(c1, c2));
    showRecord(p, joined.back());
    for (const Input* in : {&first, &second}) {
      for (const CatalogRecord& r : in->entries) {
        joined.push_back(r);
        showRecord(p, r);
      }
    }
    joined.push_back(endRecord());
    showRecord(p, joined.back());
    // The output is about to change: a sort index of it is not used again, whatever happens next.
    if (output == trimRight(p.catalog.catalogExt)) p.sort.sortOrder = SortOrder::NotSorted;
    // The output's index first: both inputs' trees under the output's keys
    // (an old output's trees give way, as its diskettes do).
    std::vector<DisketteKey> outputKeys;
    if (!fresh) raiseOnFailure(catalogKeys(*out, outputKeys), place::kCatalogRead);
    IndexRewrite index(*p.platform.files, catalogDriveLetter(p), catalogDosName(output), outputKeys);
    bool anyTree = false;
    const std::vector<RewrittenDiskette> pairing = joinedPairing(joined, first, second, anyTree);
    index.before(pairing, anyTree);
    const Status replaced =
        fresh ? Catalog::createWhole(*p.platform.files, catalogDriveLetter(p), ext.outputExt, joined)
              : out->replaceAll(joined);
    raiseOnFailure(replaced, place::kConcatenate);
    index.after();
    closeAllFiles(p);

    newLine(p);
    writeBlanks(p, 30);
    writeText(p, "End of Concantinate");
    showWarning(p, replaced);
    for (const Input* in : {&first, &second})
      if (!in->treesRead.isOk())
        showIndexFailure(p, catalogDosName(upcaseEntry(in->catalog->extension())) + ".index.sqlite", "read",
                         in->treesRead);
    showIndexOutcome(p, index);
    returnToMenu(p);
  }
}

}  // namespace dk
