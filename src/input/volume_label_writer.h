#pragma once
// Writes a volume label onto the diskette now in a drive.
#include <string>

#include "frame/program.h"

namespace dk {

// Replaces the label entry of the diskette last scanned in `drive`, or creates
// one in a free root-directory slot, so that afterwards the diskette carries
// exactly one label equal to `label` (11 characters). Returns false, having
// written nothing, for an invalid drive, no free slot, a name DOS refuses, an
// all-blank label or a diskette that cannot be written (an image without write
// permission). The entry is stamped with the clock's date and time; the boot
// sector's label field follows only where the boot sector has the extended
// signature 0x29, and only after the directory was written. A drive with no
// diskette scanned, or one gone, raises ProgramError kDiskNotReady, a medium
// that fails while written kDeviceIo, both with place::kLabelWrite.
bool writeVolumeLabel(Program& p, char drive, const std::string& label);

}  // namespace dk
