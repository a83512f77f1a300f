#include "frame/console.h"

namespace dk {

void closeAllFiles(Program& p) { p.catalog.handle.reset(); }

}  // namespace dk
