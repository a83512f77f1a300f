#pragma once
// The current catalog: its name and the open catalog, which holds the header counts.
#include <memory>
#include <optional>
#include <string>

#include "platform/file_stamp.h"

namespace dk {

class Catalog;  // catalog/catalog.h
struct Program;

struct CatalogState {
  std::string catalogExt;           // last accepted extension, upper case, blank-filled to 4; empty at start
  std::string catalogFileName;      // catalogDrive + ":DKEEPFIL." + catalogExt
  std::shared_ptr<Catalog> handle;  // the main catalog while a command runs
  // How the file of the main catalog looks now; nothing when it is not open.
  // Set with the handle by the catalog's opening (catalog/catalog_file.h),
  // which knows the file; the frame asks it as it closes the files.
  std::optional<FileStamp> (*openFileStamp)(const Program&) = nullptr;
};

}  // namespace dk
