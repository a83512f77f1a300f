#include "catalog/catalog_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frame/console.h"
#include "platform/dos_files.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;

// A test machine whose drives A-F are folders in its temporary folder.
struct CatalogMachine : TestMachine {
  std::string path(char drive, const std::string& name) const {
    return dir.path() + "/" + drive + "/" + name;
  }
  void put(char drive, const std::string& name, const std::string& bytes) const {
    fs::create_directories(dir.path() + "/" + drive);
    std::ofstream(path(drive, name), std::ios::binary) << bytes;
  }
};

std::string headerBytes(int labels, int filenames, int total) {
  CatalogRecord r = headerRecord(
      {static_cast<int16_t>(labels), static_cast<int16_t>(filenames), static_cast<int16_t>(total)});
  return std::string(r.bytes.data(), r.bytes.size());
}

// Catalogs that are damaged or not ours are read without a crash, and no
// read ever goes outside the file's records.
TEST(CatalogOpen, OddFilesReadSafely) {
  struct Case {
    const char* what;
    std::string bytes;
    HeaderCounts counts;
  } cases[] = {
      {"length not a multiple of 87", headerBytes(1, 2, 3) + std::string(100, 'q'), {1, 2, 3}},
      {"garbage in the counts", std::string(87, 'Z'), {0, 0, 0}},
      {"NUL bytes only", std::string(size_t{87} * 2, '\0'), {0, 0, 0}},
      {"shorter than the header claims", headerBytes(5, 40, 45) + std::string(87, 'x'), {5, 40, 45}},
      {"huge counts",
       " " + std::string(11, ' ') + "999999" + "999999" + "99999" + std::string(58, ' '),
       {32767, 32767, 32767}},
      {"a few bytes", "12", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    CatalogMachine m;
    m.put('B', "DKEEPFIL.BAD", c.bytes);
    m.p.catalog.catalogExt = "BAD ";
    ASSERT_EQ(m.run([&] {
      openCatalogFile(m.p);
      loadHeaderCounts(m.p);
    }),
              RunEnd::Returned)
        << c.what;
    EXPECT_EQ(catalogCounts(m.p), c.counts) << c.what;
    for (int n : {2, 3, 45, c.counts.totalCount + 2}) {
      CatalogRecord r = readCatalogRecord(m.p, n);
      size_t from = static_cast<size_t>(n - 1) * 87;
      std::string expected = from < c.bytes.size() ? c.bytes.substr(from, 87) : "";
      expected.resize(87, '\0');
      EXPECT_EQ(std::string(r.bytes.data(), 87), expected) << c.what << " record " << n;
    }
  }
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

TEST(CloseAllFiles, ClosesTheCatalogAndEveryOtherHandle) {
  CatalogMachine m;
  m.p.catalog.catalogExt = "ABC ";
  openCatalogFile(m.p);
  std::shared_ptr<Catalog> catalog = m.p.catalog.handle;
  auto other = m.files.openRecordFile('C', "DKEEPFIL.XYZ", true).file;
  ASSERT_TRUE(catalog && other);
  closeAllFiles(m.p);
  EXPECT_FALSE(m.p.catalog.handle);
  EXPECT_FALSE(catalog->isOpen());
  EXPECT_FALSE(other->isOpen());
}

}  // namespace
}  // namespace dk
