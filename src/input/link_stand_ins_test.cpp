// Link-only definitions for a tree that does not hold the FAT layer's
// directory scan and label writer yet (sources.cmake adds this file only
// then). The tests never call them: they put scripted diskettes in the drive.
#include "frame/console.h"
#include "frame/error_codes.h"
#include "input/directory_scan.h"
#include "input/volume_label_writer.h"

namespace dk {

#ifndef DK_HAVE_DIRECTORY_SCAN
void scanDirectory(Program&, ScanArrays&) { raiseError(errcode::kDiskNotReady, place::kDirectoryScan); }
#endif

#ifndef DK_HAVE_LABEL_WRITER
bool writeVolumeLabel(Program&, char, const std::string&) { return false; }
#endif

}  // namespace dk
