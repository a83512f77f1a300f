/*
 * Tells the form of a DAT from its first significant byte, hands the input to the reader of that
 * form and turns a thrown DatFailure into a status. Text and files differ only in the source they
 * set up; both end in readDat.
 */
#include "dat/dat_reader.h"

#include <fcntl.h>

#include "dat/cmp_dat_reader.h"
#include "dat/dat_input.h"
#include "dat/xml_dat_reader.h"

namespace dk {

DatReading readDat(DatByteSource& source, const std::string& name) {
  DatReading r;
  r.dat.file = name;
  try {
    dat_detail::DatInput in(source);
    // The form is told by the first byte past a byte order mark and blanks.
    if (in.peek() == 0xEF && (in.get(), in.get() != 0xBB || in.get() != 0xBF))
      dat_detail::fail(1, "not a DAT: a broken byte order mark");
    while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\r' || in.peek() == '\n') in.get();
    if (in.peek() < 0) dat_detail::fail(in.line(), "not a DAT: the file is empty");
    // Set before the parsing, so a reading that fails later still tells the form. Peeking leaves
    // the byte for the reader chosen.
    r.format = in.peek() == '<' ? DatFormat::LogiqxXml : DatFormat::ClrMamePro;
    if (r.format == DatFormat::LogiqxXml)
      dat_detail::readXmlDat(in, r.dat);
    else
      dat_detail::readClrMameProDat(in, r.dat);
  } catch (const dat_detail::DatFailure& f) {
    r.errorLine = f.line;
    // fail() always throws with an ok status, so any other status is the source's own and is
    // passed on without a line in its message.
    if (!f.status.isOk())
      r.status = f.status;
    else
      r.status =
          Status::fileFailure(FileError::None, name + " line " + std::to_string(f.line) + ": " + f.what);
  }
  return r;
}

DatReading readDatText(std::string_view bytes, const std::string& name) {
  StringDatSource source(bytes);
  return readDat(source, name);
}

DatReading readDatFile(HostFiles& host, const std::string& path) {
  int fd = -1;
  // A file that cannot be opened returns here, with the path in place and errorLine left at 0.
  if (const int err = host.open(path, O_RDONLY, 0, fd); err != 0) {
    DatReading r;
    r.dat.file = path;
    r.status = Status::fromErrno(err, "cannot open " + path);
    return r;
  }
  const HostFd owned(host, fd);
  HostFileDatSource source(host, fd, path);
  return readDat(source, path);
}

}  // namespace dk
