/*
 * Looks up the digests of a catalog's diskette images in one or more DAT files and reports, as
 * text or JSON, which images are known. runMatch reads the DATs into an index, reads the catalog's
 * diskettes, and hands only those with known digests to the matcher. It then goes through all
 * diskettes in catalog order, turning each match, or the reason there is none, into a Verdict that
 * is written at once. The Tally gathered on the way gives the closing counts and the exit status.
 */
#include "cli/match_command.h"

#include <cstdint>
#include <optional>

#include "cli/catalog_reading.h"
#include "cli/catalogued_images.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "cli/entry_fields.h"
#include "dat/dat_matcher.h"
#include "dat/dat_reader.h"

namespace dk {

namespace {

constexpr std::string_view kName = "match";

const char* digestName(MatchedBy by) {
  switch (by) {
    case MatchedBy::Sha1:
      return "SHA-1";
    case MatchedBy::Md5:
      return "MD5";
    case MatchedBy::Crc32AndSize:
      return "CRC32 and size";
    case MatchedBy::Unknown:
      break;
  }
  return "nothing";
}

struct Tally {
  MatchSummary matched;  // of the diskettes whose digests are known
  size_t diskettes = 0, notHashed = 0, unreadable = 0;
  // The three parts do not overlap: matched.unknown covers images that were looked up, the other
  // two those that never were. Anything above zero makes the command's exit status a failure.
  size_t notKnown() const { return matched.unknown + notHashed + unreadable; }
};

// What is said of one diskette: its match, or why there is none.
struct Verdict {
  std::string text;  // "Game [rom.img] by SHA-1", "unknown", "not hashed: scan it with --hash"
  // Borrowed from the vector of matches in runMatch, which must outlive the verdict; null when the
  // image was not looked up.
  const ImageMatch* match = nullptr;
};

// `match` is the diskette's when its digests are known, else null.
Verdict verdictOf(const DatIndex& index, const CataloguedDiskette& d, const ImageMatch* match,
                  size_t datCount) {
  if (d.digests == ImageDigests::NoTree || d.digests == ImageDigests::NotHashed)
    return {"not hashed: scan it with --hash", nullptr};
  // A null match is caught here as well, so the dereference below always has an object.
  if (d.digests == ImageDigests::Unreadable || match == nullptr)
    return {"hashed, but its image could not be read whole", nullptr};
  const ImageMatch& m = *match;
  if (!m.known()) return {"unknown", match};
  std::string text =
      printableHostText(index.game(m.rom).name) + " [" + printableHostText(index.rom(m.rom).name) + "]";
  // With a single DAT its name would be the same on every line, so it is given only when there are
  // several.
  if (datCount > 1) text += " in " + printableHostText(index.dat(m.rom).file);
  text += std::string(" by ") + digestName(m.by);
  if (m.form == MatchedForm::Decoded) text += " of its sector image";
  return {text, match};
}

// "record 8 LETTERS (letters.img)"
std::string disketteText(const CataloguedDiskette& d) {
  std::string text = "record " + std::to_string(d.labelRecord) + " " +
                     (d.label.empty() ? std::string("(no label)") : printableHostText(d.label));
  if (!d.imageName.empty()) text += " (" + printableHostText(d.imageName) + ")";
  return text;
}

// "5 diskettes: 2 known (1 by SHA-1, 1 by MD5; 1 by its sector image), 1 unknown, 2 not hashed"
std::string summaryText(const Tally& t) {
  const MatchSummary& s = t.matched;
  std::string text = counted(static_cast<long>(t.diskettes), "diskette", "diskettes") + ": " +
                     std::to_string(s.known) + " known";
  std::string how;
  const auto add = [&how](size_t n, const char* by) {
    if (n > 0) how += (how.empty() ? "" : ", ") + std::to_string(n) + " by " + by;
  };
  // Counts of zero are left out: 1 by SHA-1, 0 by MD5 and 2 by CRC32 and size give "1 by SHA-1, 2
  // by CRC32 and size".
  add(s.bySha1, "SHA-1");
  add(s.byMd5, "MD5");
  add(s.byCrc32AndSize, "CRC32 and size");
  // Set off by a semicolon because it counts the same matches a second way, by form instead of by
  // digest; it must not be added to the figures before it.
  if (s.byDecodedForm > 0) how += "; " + std::to_string(s.byDecodedForm) + " by their sector image";
  if (!how.empty()) text += " (" + how + ")";
  text += ", " + std::to_string(s.unknown) + " unknown";
  if (t.notHashed > 0) text += ", " + std::to_string(t.notHashed) + " not hashed";
  if (t.unreadable > 0)
    text += ", " + counted(static_cast<long>(t.unreadable), "image", "images") + " unreadable";
  return text;
}

// A name from a DAT or the host as a JSON string: bytes that are not UTF-8 become U+FFFD, so
// that the output stays JSON whatever the names hold (control characters jsonString escapes).
std::string jsonText(std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // The lead byte gives the length of the sequence. Length 0 marks bytes that cannot start one:
    // continuation bytes (80 to BF), C0 and C1, and F5 upwards.
    const auto lead = static_cast<uint8_t>(text[i]);
    const size_t length = lead < 0x80                    ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    // The length is checked against the end first, so the loop below never reads past the text
    // when a sequence is cut short.
    bool whole = length > 0 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<uint8_t>(text[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      utf8 += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a good character after a bad lead survives: C3 41 becomes
      // U+FFFD and "A". A cut-off E2 82 at the end gives two U+FFFD, one for each byte.
      ++i;
    } else {
      utf8.append(text.substr(i, length));
      i += length;
    }
  }
  return jsonString(utf8);
}

// One diskette as an object. The keys dat, game, rom, by and form are present only when the status
// is "known", so a reader must test the status first.
std::string jsonMatch(const DatIndex& index, const CataloguedDiskette& d, const Verdict& v) {
  std::string o = "{" + jsonString("record") + ":" + std::to_string(d.labelRecord) + "," +
                  jsonString("label") + ":" + jsonText(d.label) + "," + jsonString("image") + ":" +
                  jsonText(d.imageName) + ",";
  // Unreadable has to be tested first, since it also differs from Known and would otherwise come
  // out as "not hashed". A diskette without a tree is reported as "not hashed" too.
  const char* state = d.digests == ImageDigests::Unreadable ? "unreadable"
                      : d.digests != ImageDigests::Known    ? "not hashed"
                      : v.match && v.match->known()         ? "known"
                                                            : "unknown";
  o += jsonString("status") + ":" + jsonString(state);
  if (v.match && v.match->known()) {
    const ImageMatch& m = *v.match;
    o += "," + jsonString("dat") + ":" + jsonText(index.dat(m.rom).file) + "," + jsonString("game") + ":" +
         jsonText(index.game(m.rom).name) + "," + jsonString("rom") + ":" + jsonText(index.rom(m.rom).name) +
         "," + jsonString("by") + ":" + jsonString(digestName(m.by)) + "," + jsonString("form") + ":" +
         jsonString(m.form == MatchedForm::Decoded ? "sectors" : "stored");
  }
  return o + "}";
}

}  // namespace

// Returns kUsage for bad arguments and for a DAT that cannot be read, kFailure when the catalog
// cannot be read or some diskette is not known, else kOk. Nothing goes to the output before all
// reading and matching is done, so those early failures leave no partial JSON.
int runMatch(CliContext& ctx, const std::vector<std::string>& args) {
  CLI::App app{"Which catalogued diskette images the DAT files of preservation projects know.",
               "dirkeep match"};
  prepareParser(app);
  std::vector<std::string> given;
  std::string catalogArg;
  bool json = false;
  app.add_option("DAT", given, "Logiqx XML or ClrMamePro text DAT files")->required();
  // The DATs' option takes every argument; the last is the catalog.
  app.add_option("CATALOG", catalogArg,
                 "The last argument: B:XYZ or a path to a DKEEPFIL.XYZ file (required)");
  app.add_flag("--json", json, "One JSON object: the DATs read, each diskette's match, and the counts");
  if (std::optional<int> done = parseArguments(app, args, ctx)) return *done;
  // For "a.dat b.dat B:TST" all three land in given, and B:TST is moved out as the catalog. A
  // single argument is taken as the catalog too, which leaves given empty for the check below to
  // refuse.
  if (catalogArg.empty() && !given.empty()) {
    catalogArg = given.back();
    given.pop_back();
  }
  if (given.empty()) return usageProblem(ctx, kName, "a DAT file and a catalog are required");

  CatalogName name;
  std::string problem;
  if (!parseCatalogName(catalogArg, name, problem)) return usageProblem(ctx, kName, problem);

  // Every DAT is read before the catalog is opened, so a DAT that cannot be read holds nothing up.
  std::vector<Dat> dats;
  dats.reserve(given.size());
  for (const std::string& path : given) {
    DatReading r = readDatFile(ctx.hostFiles(), path);
    if (!r.status.isOk()) {
      reportProblem(ctx, kName, printableHostText(r.status.toString()));
      return exitcode::kUsage;
    }
    dats.push_back(std::move(r.dat));
  }
  const DatIndex index(dats);

  OpenedCatalog opened;
  if (!openForReading(ctx, kName, name, opened)) return exitcode::kFailure;
  std::vector<NumberedRecord> entries;
  if (!readCountedEntries(ctx, kName, name, *opened.catalog, entries)) return exitcode::kFailure;
  std::vector<CataloguedDiskette> diskettes;
  const std::string shown = printableHostText(name.shown);
  if (Status s = cataloguedDiskettes(*opened.catalog, *opened.files, entries, diskettes); !s.isOk()) {
    reportProblem(ctx, kName, shown + ": " + printableHostText(s.toString()));
    return exitcode::kFailure;
  }
  // From here on only diskettes is used; the records are no longer needed.
  entries.clear();

  // The diskettes whose digests are known are looked up; the others are counted by why not.
  std::vector<CataloguedImage> images;
  // Maps a diskette to its place in images, with SIZE_MAX for one that is not looked up. Digests
  // known, not hashed, known give 0, SIZE_MAX, 1, and two images.
  std::vector<size_t> imageAt(diskettes.size(), SIZE_MAX);
  Tally tally;
  tally.diskettes = diskettes.size();
  for (size_t i = 0; i < diskettes.size(); ++i) {
    const ImageDigests known = diskettes[i].digests;
    if (known == ImageDigests::Known) {
      imageAt[i] = images.size();
      images.push_back(matcherImageOf(diskettes[i]));
    }
    if (known == ImageDigests::NoTree || known == ImageDigests::NotHashed) ++tally.notHashed;
    if (known == ImageDigests::Unreadable) ++tally.unreadable;
  }
  // The results are read back by position, matches[k] for images[k], and the counts of known and
  // unknown go into tally.matched.
  const std::vector<ImageMatch> matches = matchImages(index, images, tally.matched);

  if (json) {
    std::string datList;
    for (const Dat& d : dats) datList += (datList.empty() ? "" : ",") + jsonText(d.file);
    ctx.out.write("{" + jsonString("catalog") + ":" + jsonString(shown) + "," + jsonString("dats") + ":[" +
                  datList + "]," + jsonString("diskettes") + ":[");
  }
  bool first = true;
  // Stops early once the output no longer accepts text; the exit status still comes from the
  // tally, which is already complete.
  for (size_t i = 0; i < diskettes.size() && ctx.out.ok(); ++i) {
    const CataloguedDiskette& d = diskettes[i];
    const Verdict v =
        verdictOf(index, d, imageAt[i] == SIZE_MAX ? nullptr : &matches[imageAt[i]], dats.size());
    // The separator goes before each object except the first, so no comma is left hanging before
    // the closing bracket.
    if (json)
      ctx.out.write(std::string(first ? "\n" : ",\n") + jsonMatch(index, d, v));
    else
      ctx.out.write(disketteText(d) + ": " + v.text + "\n");
    first = false;
  }
  const MatchSummary& s = tally.matched;
  if (json) {
    const auto count = [](const char* key, size_t n) { return jsonString(key) + ":" + std::to_string(n); };
    // If no diskette was written, first is still true and the bracket goes on a line of its own;
    // otherwise it directly follows the last object.
    ctx.out.write(std::string(first ? "" : "\n") + "]," + jsonString("counts") + ":{" +
                  count("diskettes", tally.diskettes) + "," + count("known", s.known) + "," +
                  count("unknown", s.unknown) + "," + count("not_hashed", tally.notHashed) + "," +
                  count("unreadable", tally.unreadable) + "," + count("by_sha1", s.bySha1) + "," +
                  count("by_md5", s.byMd5) + "," + count("by_crc32_and_size", s.byCrc32AndSize) + "," +
                  count("by_sector_image", s.byDecodedForm) + "}}\n");
  } else {
    ctx.out.write(shown + ": " + summaryText(tally) + "\n");
  }
  // Success means every diskette is known: 2 known, 1 unknown and 2 not hashed make notKnown 3 and
  // a failure. A catalog without diskettes counts as success.
  return tally.notKnown() == 0 ? exitcode::kOk : exitcode::kFailure;
}

}  // namespace dk
