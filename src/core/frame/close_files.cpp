#include "catalog/catalog.h"
#include "frame/console.h"
#include "platform/dos_files.h"

namespace dk {

FileStamp catalogFileStamp(const Program& p) {
  if (!p.catalog.handle || !p.catalog.handle->isOpen() || p.platform.files == nullptr) return {};
  FileError error = FileError::None;
  const Catalog& c = *p.catalog.handle;
  const std::string path = p.platform.files->hostPathFor(c.drive(), c.dosName(), error, false);
  return error == FileError::None ? fileStampOf(path, p.platform.files->host()) : FileStamp{};
}

// Every open DOS file goes: the main catalog handle (opened through the
// drives like every other handle, so closeAll closes it) and any other handle
// a command opened. Letting go of the catalog notes how the file looked, for
// the sort index (SortState::catalogAsLeft).
void closeAllFiles(Program& p) {
  if (p.catalog.handle && p.catalog.handle->isOpen())
    p.sort.catalogAsLeft = p.sort.sortOrder == SortOrder::NotSorted ? FileStamp{} : catalogFileStamp(p);
  p.catalog.handle.reset();
  if (p.platform.files != nullptr) p.platform.files->closeAll();
}

}  // namespace dk
