// Any bytes as a .DTA file: the line reader and the column parser must not
// crash, hang or read outside them, and the catalog made from them must be
// whole: the header counting exactly the entries that stand between it and
// the end record, every record ended by its carriage return, each diskette's
// file records followed by its volume-label record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/dta_catalog.h"
#include "input/dta_reader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The volume-label record a run of `files` files of `bytes` bytes in all on `name` must give.
dk::CatalogRecord expectedLabel(int files, uint64_t bytes, const std::string& name) {
  dk::CatalogRecord r = dk::volumeLabelRecord(files, 0, name);
  const std::string total = "      " + std::to_string(bytes);
  r.setLeft(dk::field::sizeText, total.substr(total.size() - 6));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const dk::DtaCatalog c = dk::convertDta(bytes);
  const dk::HeaderCounts& n = c.counts;
  check(n.labelCount >= 0 && n.filenameCount >= 0 && n.totalCount == n.labelCount + n.filenameCount);
  check(n.totalCount <= dk::kMaxTotalCount);
  check(c.records.size() == static_cast<size_t>(n.totalCount) + 2);
  check(c.records.front().bytes == dk::headerRecord(n).bytes);
  check(c.records.back().bytes == dk::endRecord().bytes);

  // The lines lie inside the bytes, in order, none longer than the limit and
  // none holding a carriage return. Each file line's record stands in the
  // catalog in its turn, and each run of one diskette is closed by its
  // volume-label record.
  dk::DtaLineReader reader(bytes);
  dk::DtaLine line;
  const char* after = bytes.data();
  int lines = 0, cut = 0;
  size_t at = 1;  // the next entry of the catalog
  std::string name;
  int files = 0;
  uint64_t total = 0;
  auto closeRun = [&] {
    if (files == 0) return;
    check(at < c.records.size() && c.records[at].bytes == expectedLabel(files, total, name).bytes);
    ++at;
    files = 0;
    total = 0;
  };
  while (reader.next(line)) {
    check(line.number == ++lines);
    check(line.text.size() <= dk::kDtaLineLimit);
    check(line.text.find('\r') == std::string_view::npos);
    check(line.text.data() >= after && line.text.data() + line.text.size() <= bytes.data() + bytes.size());
    after = line.text.data() + line.text.size();
    cut += line.cut;
    if (lines == c.stoppedAtLine) break;
    const dk::DtaEntry e = dk::parseDtaLine(line.text);
    if (e.kind != dk::DtaLineKind::FileEntry) continue;
    check(e.diskName.size() == 8 && e.size <= 999999);
    check(e.record.bytes[0] == ' ' && e.record.bytes[86] == '\r');
    if (files > 0 && e.diskName != name) closeRun();
    name = e.diskName;
    check(at < c.records.size() && c.records[at].bytes == e.record.bytes);
    ++at;
    ++files;
    total += e.size;
  }
  closeRun();
  check(at == c.records.size() - 1);
  check(lines == c.linesRead && cut == c.linesCut);
  return 0;
}
