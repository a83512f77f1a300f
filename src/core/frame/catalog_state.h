#pragma once
// The current catalog: its name and the open catalog, which holds the header counts.
#include <memory>
#include <string>

namespace dk {

class Catalog;  // catalog/catalog.h

struct CatalogState {
  std::string catalogExt;           // last accepted extension, upper case, blank-filled to 4; empty at start
  std::string catalogFileName;      // catalogDrive + ":DKEEPFIL." + catalogExt
  std::shared_ptr<Catalog> handle;  // the main catalog while a command runs
};

}  // namespace dk
