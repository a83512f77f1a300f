// Any bytes as a DAT file of either form: the reader must not crash, hang or
// keep a value past its bound, it must name a line for every fault of the
// content, and what it reads must survive the writer: written as Logiqx XML
// and read again it is read without fault, and written once more it gives
// the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dat/dat_input.h"
#include "dat/dat_reader.h"
#include "dat/dat_writer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Every text of `dat` is at most `limit` bytes.
bool bounded(const dk::Dat& dat, size_t limit) {
  const dk::DatHeader& h = dat.header;
  for (const std::string* s :
       {&h.name, &h.description, &h.version, &h.date, &h.author, &h.homepage, &h.url, &h.comment})
    if (s->size() > limit) return false;
  for (const dk::DatGame& g : dat.games) {
    if (g.name.size() > limit || g.description.size() > limit) return false;
    for (const dk::DatRom& r : g.roms)
      if (r.name.size() > limit) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const dk::DatReading r = dk::readDatText(bytes, "fuzz.dat");
  // A reference is at most four bytes of UTF-8 and a CDATA end two: a value may
  // pass its bound by no more than that while it is taken in.
  check(bounded(r.dat, dk::dat_detail::kMaxDatValueBytes + 4));
  if (!r.status.isOk()) {
    size_t lines = 1;
    for (const char c : bytes) lines += c == '\n';
    check(r.errorLine >= 1 && static_cast<size_t>(r.errorLine) <= lines);
    check(r.status.message().rfind("fuzz.dat line " + std::to_string(r.errorLine) + ": ", 0) == 0);
    return 0;
  }
  for (const dk::DatGame& g : r.dat.games) {
    check(!g.name.empty());
    for (const dk::DatRom& rom : g.roms) check(!rom.name.empty() && rom.size.has_value());
  }
  // Replacing bytes that are not UTF-8 may triple a value: only values that
  // stay within the bound then are read back.
  if (!bounded(r.dat, dk::dat_detail::kMaxDatValueBytes / 3)) return 0;
  const std::string once = dk::writeLogiqxDat(r.dat.header, r.dat.games);
  const dk::DatReading again = dk::readDatText(once, "written.dat");
  check(again.status.isOk());
  check(again.dat.games.size() == r.dat.games.size());
  for (size_t i = 0; i < r.dat.games.size(); ++i) {
    check(again.dat.games[i].roms.size() == r.dat.games[i].roms.size());
    for (size_t k = 0; k < r.dat.games[i].roms.size(); ++k) {
      check(again.dat.games[i].roms[k].size == r.dat.games[i].roms[k].size);
      check(again.dat.games[i].roms[k].hashes == r.dat.games[i].roms[k].hashes);
    }
  }
  check(dk::writeLogiqxDat(again.dat.header, again.dat.games) == once);
  return 0;
}
