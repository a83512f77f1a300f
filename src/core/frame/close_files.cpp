#include "frame/console.h"
#include "platform/dos_files.h"

namespace dk {

// Every open DOS file goes: the main catalog handle (opened through the
// drives like every other handle, so closeAll closes it) and any other handle
// a command opened.
void closeAllFiles(Program& p) {
  p.catalog.handle.reset();
  if (p.platform.files != nullptr) p.platform.files->closeAll();
}

}  // namespace dk
