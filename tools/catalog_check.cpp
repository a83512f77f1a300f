// catalog_check FOLDER EXT: reads DKEEPFIL.<EXT> in FOLDER with the program's
// own catalog reader and checks what an append relies on: the header's counts
// agree, the records they count are there, and the end record follows them.
// Prints "labels filenames total" and exits 0 when the catalog holds; prints
// what is wrong and exits 1 otherwise (2 for bad arguments).
#include <cstdio>
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "platform/dos_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: catalog_check FOLDER EXT\n");
    return 2;
  }
  dk::DriveMap drives;
  drives.paths[1] = argv[1];  // the folder is drive B
  dk::DosFiles files(drives);
  std::unique_ptr<dk::Catalog> catalog;
  dk::Status s =
      dk::Catalog::open(files, 'B', argv[2], dk::CatalogUse::MustExist, dk::CatalogAccess::Read, catalog);
  if (s.isOk()) s = catalog->checkAppendable();
  if (!s.isOk()) {
    std::printf("catalog_check: %s/DKEEPFIL.%s: %s\n", argv[1], argv[2], s.toString().c_str());
    return 1;
  }
  const dk::HeaderCounts& c = catalog->counts();
  std::printf("%d %d %d\n", c.labelCount, c.filenameCount, c.totalCount);
  return 0;
}
