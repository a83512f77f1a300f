#pragma once
// Reads a DAT file of either form: Logiqx XML (its first byte past blanks and
// a byte order mark is "<") or ClrMamePro's text blocks (anything else).
//
// The file is streamed through a buffer of 64 KiB; what is kept is the header
// and, for each game, its name, description and roms, every one bounded in
// length, so memory grows with the games listed and never with the size of a
// token, a comment or a skipped element. Entities are never expanded and no
// DTD or other file is ever loaded (xml_dat_reader.h). A file that is not a
// DAT of these forms, or holds a rom without a name or size, a size that
// does not fit 64 bits, or a digest that is not hex of its length, is refused
// with the file and the line named. Header fields and game descriptions are
// kept without the blanks around them; names exactly as they are given.
#include <string>
#include <string_view>

#include "dat/dat_model.h"
#include "dat/dat_source.h"
#include "platform/host_files.h"
#include "platform/status.h"

namespace dk {

enum class DatFormat { LogiqxXml, ClrMamePro };

struct DatReading {
  Dat dat;  // as far as it was read when it failed
  DatFormat format = DatFormat::LogiqxXml;
  // Ok, or why the file cannot be read: "NAME line N: what" for its content
  // (code FileFailure, file error None), the source's own failure (the file
  // named, with its errno) when reading its bytes failed.
  Status status;
  int errorLine = 0;  // the line named, 0 when the failure is not of a line
};

// `name` names the file in messages and in Dat::file.
DatReading readDat(DatByteSource& source, const std::string& name);
DatReading readDatText(std::string_view bytes, const std::string& name);
// Opens `path` through `host` and reads it.
DatReading readDatFile(HostFiles& host, const std::string& path);

}  // namespace dk
