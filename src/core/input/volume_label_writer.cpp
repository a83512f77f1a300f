#include "input/volume_label_writer.h"

#include <algorithm>

#include "diskette/diskette_drives.h"
#include "diskette/fat_layout.h"
#include "diskette/label_update.h"
#include "frame/console.h"
#include "frame/error_codes.h"
#include "text/text.h"

namespace dk {

namespace {

[[noreturn]] void diskError(int code, const Status& cause) { raiseError(code, place::kLabelWrite, cause); }

}  // namespace

bool writeVolumeLabel(Program& p, char drive, const std::string& label) {
  drive = asciiUpper(drive);
  DisketteDrives* drives = p.platform.diskettes;
  if (!drives || !drives->hasDrive(drive)) return false;  // invalid drive

  // The diskette the user has just seen listed, as it is now, locked until
  // the label is written.
  OpenDiskette disk = drives->openForWriting(drive);
  if (!disk.wasRead())
    diskError(disk.status().fileError() == FileError::DeviceIo ? errcode::kDeviceIo : errcode::kDiskNotReady,
              disk.status());

  // DOS stamps the label entry with the time it was written.
  LocalTime now = p.platform.clock ? p.platform.clock->now() : LocalTime{};
  const int year = std::clamp(now.year, 1980, 2107);
  const fat::LabelPlan plan =
      fat::planLabelUpdate(disk.volume(), label, fat::dosDate(year, now.month, now.day),
                           fat::dosTime(now.hour, now.minute, now.second));
  if (!plan.ok()) return false;
  // A write-protected diskette is a disk error, as DOS raises it when the
  // entry is written; the label itself was fine.
  if (disk.status().fileError() == FileError::WriteProtected)
    diskError(errcode::kWriteProtected, disk.status());
  std::vector<DiskPatch> all = plan.rootPatches;
  if (plan.bootPatch) all.push_back(*plan.bootPatch);
  if (const Status can = disk.check(all); !can.isOk()) {
    if (can.fileError() == FileError::WriteProtected) diskError(errcode::kWriteProtected, can);
    return false;  // an image that cannot hold the sector, or a patch outside the diskette
  }

  // The root directory first: if it cannot be written, the boot sector is not
  // touched either, so the two never disagree.
  if (const Status root = disk.write(plan.rootPatches); !root.isOk()) {
    switch (root.fileError()) {
      case FileError::WriteProtected:
        diskError(errcode::kWriteProtected, root);
      case FileError::Unstorable:
        return false;
      case FileError::NotReady:
      case FileError::Locked:
        diskError(errcode::kDiskNotReady, root);
      default:
        if (root.code() == Status::Code::InUse) diskError(errcode::kDiskNotReady, root);
        diskError(errcode::kDeviceIo, root);
    }
  }
  if (plan.bootPatch)
    if (const Status boot = disk.write({*plan.bootPatch}); !boot.isOk()) diskError(errcode::kDeviceIo, boot);
  return true;
}

}  // namespace dk
