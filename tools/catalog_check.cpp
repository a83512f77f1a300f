// catalog_check FOLDER EXT: reads DKEEPFIL.<EXT> in FOLDER with the program's
// own catalog reader and checks what an append relies on: the header's counts
// agree, the records they count are there, and the end record follows them.
// Prints "labels filenames total" and exits 0 when the catalog holds; prints
// what is wrong and exits 1 otherwise (2 for bad arguments).
//
// catalog_check FOLDER EXT --trees: the deep index beside it checked with it
// too (index_invariants.h: each tree shown is its diskette's), and the
// number of the catalog's diskettes that have a tree printed fourth.
#include <cstdio>
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "index_invariants.h"
#include "platform/dos_files.h"

int main(int argc, char** argv) {
  const bool trees = argc == 4 && std::string(argv[3]) == "--trees";
  if (argc != 3 && !trees) {
    std::fprintf(stderr, "usage: catalog_check FOLDER EXT [--trees]\n");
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
  const dk::HeaderCounts c = catalog->counts();
  if (!trees) {
    std::printf("%d %d %d\n", c.labelCount, c.filenameCount, c.totalCount);
    return 0;
  }
  catalog.reset();  // the index is read as the next program would find it
  const dk::IndexPairing pairing =
      dk::readIndexPairing(std::string(argv[1]) + "/" + dk::catalogDosName(argv[2]));
  if (!pairing.problem.empty()) {
    std::printf("catalog_check: %s/DKEEPFIL.%s: %s\n", argv[1], argv[2], pairing.problem.c_str());
    return 1;
  }
  std::printf("%d %d %d %zu\n", c.labelCount, c.filenameCount, c.totalCount, pairing.treeCount());
  return 0;
}
