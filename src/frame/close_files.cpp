#include "frame/console.h"
#include "platform/dos_files.h"
#include "platform/record_file.h"

namespace dk {

// Every open DOS file goes: the main catalog handle and any other handle a
// command opened through the drives.
void closeAllFiles(Program& p) {
  if (p.catalog.handle) p.catalog.handle->close();
  p.catalog.handle.reset();
  if (p.platform.files != nullptr) p.platform.files->closeAll();
}

}  // namespace dk
