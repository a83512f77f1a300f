#pragma once
// The current catalog: its name, its header counts and the open catalog.
#include <cstdint>
#include <memory>
#include <string>

namespace dk {

class Catalog;  // catalog/catalog.h

struct CatalogState {
  std::string catalogExt;       // last accepted extension, upper case, blank-filled to 4; empty at start
  std::string catalogFileName;  // catalogDrive + ":DKEEPFIL." + catalogExt
  int16_t labelCount = 0;
  int16_t filenameCount = 0;
  int16_t totalCount = 0;
  std::shared_ptr<Catalog> handle;  // the main catalog while a command runs
};

}  // namespace dk
