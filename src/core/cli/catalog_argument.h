#pragma once
// The CATALOG argument of the subcommands: "B:XYZ" (drive B of the drive map,
// catalog DKEEPFIL.XYZ), "B:DKEEPFIL.XYZ", or a path to a DKEEPFIL.XYZ file
// (its folder stands for a drive of its own). The extension is validated as a
// typed one is: it never reaches a path unless DOS would take it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "platform/dos_files.h"
#include "platform/drive_map.h"

namespace dk {

struct CatalogName {
  char drive = 'B';    // the drive letter, or the private letter of the path's folder
  std::string ext;     // 1-3 characters, upper case
  std::string folder;  // path form: the file's folder; "" for the drive form
  std::string shown;   // how messages name it: "B:DKEEPFIL.XYZ", or the path as given
};

// Parses `arg`. False with `problem` saying why when it is neither form.
bool parseCatalogName(std::string_view arg, CatalogName& out, std::string& problem);

// An open catalog with the DOS files it was opened through.
struct OpenedCatalog {
  std::unique_ptr<DosFiles> files;
  std::unique_ptr<Catalog> catalog;
  std::string shown;
};

// Opens the catalog `name` names, on `drives` for the drive form, through
// DOS files `openFiles` makes (unset: the host's). Failure: Catalog::open's
// status, its message naming the catalog as `shown`.
using OpenFiles = std::function<std::unique_ptr<DosFiles>(const DriveMap&)>;
Status openNamedCatalog(const CatalogName& name, const DriveMap& drives, CatalogUse use, CatalogAccess access,
                        OpenedCatalog& out, const OpenFiles& openFiles = {});

// A status as the subcommands report it: "B:DKEEPFIL.XYZ: no such catalog",
// "...: in use by ...", "...: <file error>".
std::string describeFailure(const Status& status, const std::string& shown);

}  // namespace dk
