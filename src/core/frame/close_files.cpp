#include "frame/console.h"
#include "platform/dos_files.h"

namespace dk {

// Every open DOS file goes: the main catalog handle (opened through the
// drives like every other handle, so closeAll closes it) and any other handle
// a command opened. Letting go of the catalog notes how the file looked, for
// the sort index (SortState::catalogAsLeft).
void closeAllFiles(Program& p) {
  if (p.catalog.handle && p.catalog.openFileStamp != nullptr) {
    if (std::optional<FileStamp> stamp = p.catalog.openFileStamp(p))
      p.sort.catalogAsLeft = p.sort.sortOrder == SortOrder::NotSorted ? FileStamp{} : *stamp;
  }
  p.catalog.handle.reset();
  if (p.platform.files != nullptr) p.platform.files->closeAll();
}

}  // namespace dk
