#include "input/volume_label_writer.h"

#include <algorithm>

#include "frame/console.h"
#include "frame/error_codes.h"
#include "platform/diskette_drives.h"
#include "platform/fat/fat_layout.h"
#include "platform/fat/label_update.h"
#include "text/text.h"

namespace dk {

namespace {

[[noreturn]] void diskError(int code) { raiseError(code, place::kLabelWrite); }

}  // namespace

bool writeVolumeLabel(Program& p, char drive, const std::string& label) {
  drive = asciiUpper(drive);
  DisketteDrives* drives = p.platform.diskettes;
  if (!drives || !drives->hasDrive(drive)) return false;  // invalid drive

  // The diskette the user has just seen listed, as it is now, locked until
  // the label is written.
  OpenDiskette disk = drives->openForWriting(drive);
  switch (disk.status()) {
    case DisketteOpen::Ready:
    case DisketteOpen::WriteProtected:
      break;
    case DisketteOpen::InUse:
    case DisketteOpen::NotReady:
      diskError(errcode::kDiskNotReady);
    case DisketteOpen::ReadError:
      diskError(errcode::kDeviceIo);
  }

  // DOS stamps the label entry with the time it was written.
  LocalTime now = p.platform.clock ? p.platform.clock->now() : LocalTime{};
  const int year = std::clamp(now.year, 1980, 2107);
  const fat::LabelPlan plan =
      fat::planLabelUpdate(disk.volume(), label, fat::dosDate(year, now.month, now.day),
                           fat::dosTime(now.hour, now.minute, now.second));
  if (!plan.ok()) return false;
  // A write-protected diskette is a disk error, as DOS raises it when the
  // entry is written; the label itself was fine.
  if (disk.status() == DisketteOpen::WriteProtected) diskError(errcode::kWriteProtected);
  std::vector<DiskPatch> all = plan.rootPatches;
  if (plan.bootPatch) all.push_back(*plan.bootPatch);
  switch (disk.check(all)) {
    case DisketteWrite::Written:
      break;
    case DisketteWrite::ReadOnly:
      diskError(errcode::kWriteProtected);
    default:
      return false;  // an image that cannot hold the sector, or a patch outside the diskette
  }

  // The root directory first: if it cannot be written, the boot sector is not
  // touched either, so the two never disagree.
  switch (disk.write(plan.rootPatches)) {
    case DisketteWrite::Written:
      break;
    case DisketteWrite::ReadOnly:
      diskError(errcode::kWriteProtected);
    case DisketteWrite::Unstorable:
      return false;
    case DisketteWrite::InUse:
    case DisketteWrite::NotReady:
      diskError(errcode::kDiskNotReady);
    case DisketteWrite::WriteError:
      diskError(errcode::kDeviceIo);
  }
  if (plan.bootPatch && disk.write({*plan.bootPatch}) != DisketteWrite::Written)
    diskError(errcode::kDeviceIo);
  return true;
}

}  // namespace dk
