#pragma once
// Writes a volume label onto the diskette now in a drive.
#include <string>

#include "frame/program.h"

namespace dk {

// Replaces the label entry of the diskette last scanned in `drive`, or creates
// one in a free root-directory slot, so that afterwards the diskette carries
// exactly one label equal to `label` (11 characters). The diskette is read
// again and written under an exclusive lock on its image.
// Returns false, having written nothing, for an invalid drive, no free slot,
// a name DOS refuses, an all-blank label, or an ImageDisk image whose sector
// for the change was bad or never read. The entry is stamped with the clock's
// date and time; the boot sector's label field follows only where the boot
// sector has the extended signature 0x29, and only after the directory was
// written.
// Raises ProgramError with place::kLabelWrite, having written nothing, for a
// write-protected diskette (an image without write permission, EACCES, EPERM,
// EROFS: kWriteProtected), for a drive with no diskette scanned, one gone, or
// one another program is writing (kDiskNotReady); a medium that fails while
// read or written raises kDeviceIo.
bool writeVolumeLabel(Program& p, char drive, const std::string& label);

}  // namespace dk
