#include "cli/catalog_reading.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "faulty_host_files.h"
#include "platform/dos_files.h"
#include "test_machine.h"

namespace dk {
namespace {

// A catalog whose records cannot be read (its copy no longer stands for the
// file) gives the reading subcommands a failure to report and exit 1 with,
// never a short list that passes for the whole catalog.
TEST(CatalogReading, ARecordThatCannotBeReadIsAFailureNotTheEndOfTheList) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/B");
  {
    std::ofstream out(dir.path() + "/B/DKEEPFIL.TST", std::ios::binary);
    for (const CatalogRecord& r : {headerRecord({1, 1, 2}), fileRecord("A", "COM", 1, 0, 0, "ONE"),
                                   volumeLabelRecord(1, 1, "ONE"), endRecord()})
      out.write(r.bytes.data(), kRecordLength);
  }
  FaultyHostFiles host;
  DosFiles files(DriveMap::defaults(dir.path()), host);
  std::unique_ptr<Catalog> c;
  ASSERT_TRUE(Catalog::open(files, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Write, c).isOk());
  Status s;
  EXPECT_EQ(countedEntries(*c, s).size(), 2u);
  EXPECT_TRUE(s.isOk());
  // A write fails and the file cannot be read again.
  host.setRule([](const HostCall& call) {
    return call.op == HostOp::Write || call.op == HostOp::Read ? HostFault::fail(EIO) : HostFault::none();
  });
  EXPECT_FALSE(c->write(5, endRecord()).isOk());
  host.clear();
  EXPECT_TRUE(countedEntries(*c, s).empty());
  EXPECT_EQ(s.errnoValue(), EIO) << s.toString();

  StringOutput out, err;
  CliContext ctx{DriveMap::defaults(dir.path()), out, err};
  CatalogName name;
  std::string problem;
  ASSERT_TRUE(parseCatalogName("B:TST", name, problem));
  std::vector<NumberedRecord> entries;
  EXPECT_FALSE(readCountedEntries(ctx, "list", name, *c, entries));
  EXPECT_NE(err.text.find("dirkeep list: B:DKEEPFIL.TST: "), std::string::npos) << err.text;
}

}  // namespace
}  // namespace dk
