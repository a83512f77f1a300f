// What a scan keeps while a group waits to be written: the lines told after
// the group's first diskette wait behind it, and once they pass
// kMostLinesHeld the group is written, so that they go out.
#include "cli/scan_loop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli_test_support.h"
#include "faulty_host_files.h"
#include "fixture_support.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::ImageBuilder;

TEST(ScanLoop, ManyLinesBehindAGroupHaveItWrittenAndGoOutInOrder) {
  TempDir dir;
  fs::create_directories(dir.path() + "/pile");
  const std::string fresh = dir.path() + "/pile/new.img", again = dir.path() + "/pile/dup.img";
  const std::vector<uint8_t> image =
      fat::mustBuild(ImageBuilder(DiskFormat::k360K).label("NEW").file("A.TXT", 1, 0, 0));
  fat::writeFile(fresh, image);
  fat::writeFile(again, image);
  CliRunner cli;
  cli.drives = DriveMap::defaults(dir.path());
  const std::string firstLine = fresh + ": NEW, 1 file, 1 byte\n";
  const std::string alreadyLine =
      again + ": NEW, 1 file, 1 byte - already in B:DKEEPFIL.ABC (record 3), not catalogued again\n";
  // The same diskette again, as many times as makes the lines behind the
  // first one pass the bound twice over.
  const int copies = static_cast<int>(2 * kMostLinesHeld / alreadyLine.size()) + 1;
  std::vector<std::string> args = {"B:ABC", fresh};
  for (int i = 0; i < copies; ++i) args.push_back(again);
  // When the last copy is opened, the first diskette has been written and
  // told, and so have the lines behind it up to the bound.
  FaultyHostFiles host;
  cli.host = &host;
  int opened = 0;
  std::string outBeforeLast;
  host.setRule([&](const HostCall& c) {
    if (c.op == HostOp::Open && c.path == again && ++opened == copies && cli.liveOut != nullptr)
      outBeforeLast = cli.liveOut->text;
    return HostFault::none();
  });
  const CliRun r = cli.run("scan", args);
  ASSERT_EQ(r.status, exitcode::kOk) << r.err;
  EXPECT_EQ(opened, copies);
  ASSERT_TRUE(outBeforeLast.starts_with(firstLine)) << outBeforeLast.substr(0, 200);
  EXPECT_GE(outBeforeLast.size(), firstLine.size() + kMostLinesHeld);
  std::string lines = firstLine;
  for (int i = 0; i < copies; ++i) lines += alreadyLine;
  EXPECT_TRUE(r.out.starts_with(lines)) << r.out.substr(0, 400);
  EXPECT_NE(
      r.out.find("Catalogued 1 diskette (2 entries); " + std::to_string(copies) + " already in the catalog."),
      std::string::npos)
      << r.out.substr(lines.size());
}

}  // namespace
}  // namespace dk
