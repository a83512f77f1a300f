#include "cli/dat_export.h"

#include <cstdio>

#include "cli/catalog_reading.h"
#include "cli/cli_args.h"
#include "cli/cli_text.h"
#include "dat/dat_writer.h"
#include "platform/platform.h"
#include "version.h"

namespace dk {

namespace {

// "2027-01-02"
std::string isoDay(const LocalTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year % 10000, t.month % 100, t.day % 100);
  return text;
}

// "8, 12, 15": the label records of diskettes in a message, the first ten of them.
std::string records(const std::vector<const CataloguedDiskette*>& diskettes) {
  constexpr size_t kShown = 10;
  std::string out;
  for (size_t i = 0; i < diskettes.size() && i < kShown; ++i)
    out += (out.empty() ? "" : ", ") + std::to_string(diskettes[i]->labelRecord);
  if (diskettes.size() > kShown) out += ", ...";
  return out;
}

// "warning: 2 diskettes left out, not hashed (records 8, 12): scan them with --hash", one line for each
// reason a diskette was left out.
void tellLeftOut(CliContext& ctx, std::string_view command,
                 const std::vector<const CataloguedDiskette*>& all) {
  struct Why {
    ImageDigests digests;
    const char* why;
    const char* advice;  // "" for none; "it" stands for "them" when there are more than one
  };
  constexpr Why kWhy[] = {
      {ImageDigests::NoTree, "not hashed, no tree in the deep index", "scan it with --hash"},
      {ImageDigests::NotHashed, "not hashed", "scan it with --hash"},
      {ImageDigests::Unreadable, "hashed, but the image could not be read whole", ""},
      {ImageDigests::Known, "only the digests of the sector image are known", ""},
  };
  for (const Why& w : kWhy) {
    std::vector<const CataloguedDiskette*> these;
    for (const CataloguedDiskette* d : all)
      if (d->digests == w.digests) these.push_back(d);
    if (these.empty()) continue;
    const bool one = these.size() == 1;
    std::string advice = w.advice;
    if (const size_t it = advice.find(" it "); it != std::string::npos && !one)
      advice.replace(it, 4, " them ");
    reportProblem(ctx, command,
                  "warning: " + counted(static_cast<long>(these.size()), "diskette", "diskettes") +
                      " left out, " + w.why + " (record" + (one ? " " : "s ") + records(these) + ")" +
                      (advice.empty() ? "" : ": " + advice));
  }
}

}  // namespace

std::string safeDatName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
  }
  if (out.find_first_not_of('.') == std::string::npos) out.insert(out.begin(), '_');
  return out;
}

std::vector<DatGame> datGamesOf(const std::vector<CataloguedDiskette>& diskettes,
                                std::vector<const CataloguedDiskette*>& leftOut) {
  std::vector<DatGame> games;
  leftOut.clear();
  for (const CataloguedDiskette& d : diskettes) {
    if (!d.stored) {
      leftOut.push_back(&d);
      continue;
    }
    std::string base = d.imageName;
    if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
    DatGame& game = games.emplace_back();
    game.name = safeDatName(d.label.empty() ? base : d.label);
    const hashing::Digests& h = *d.stored;
    const std::string romName = d.imageName.empty() ? game.name + ".img" : d.imageName;
    game.roms.push_back(DatRom{safeDatName(romName), h.size, ContentHashes{h.crc32, h.md5, h.sha1}});
  }
  makeGameNamesUnique(games);
  return games;
}

int exportDat(CliContext& ctx, std::string_view command, const CatalogName& name,
              const OpenedCatalog& opened) {
  const Catalog& catalog = *opened.catalog;
  std::vector<NumberedRecord> entries;
  if (!readCountedEntries(ctx, command, name, catalog, entries)) return exitcode::kFailure;
  std::vector<CataloguedDiskette> diskettes;
  if (Status s = cataloguedDiskettes(catalog, *opened.files, entries, diskettes); !s.isOk()) {
    reportProblem(ctx, command, printableHostText(name.shown) + ": " + printableHostText(s.toString()));
    return exitcode::kFailure;
  }
  std::vector<const CataloguedDiskette*> leftOut;
  const std::vector<DatGame> games = datGamesOf(diskettes, leftOut);
  DatHeader header;
  const std::string file = catalog.dosName();
  const std::string today = isoDay(ctx.localTime());
  header.name = file;
  header.description = "The diskette images catalogued in " + file + " (" +
                       counted(static_cast<long>(games.size()), "image", "images") + ")";
  header.version = today;
  header.date = today;
  header.author = std::string("dirkeep ") + kProgramVersion;
  ctx.out.write(writeLogiqxDat(header, games));
  tellLeftOut(ctx, command, leftOut);
  return exitcode::kOk;
}

}  // namespace dk
