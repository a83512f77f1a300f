// TeleDisk and CopyQM files made by an independent tool, libdsk's dsktrans:
// a diskette of every PC format, turned into .TD0 and .CQM, reads and is
// catalogued byte for byte as its raw twin; the advanced-compression .TD0
// files our builder makes read back through dsktrans as the raw image.
// Skipped where dsktrans is not installed.
#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "diskette/diskette_drives.h"
#include "fixture_support.h"
#include "peer_tools.h"
#include "teledisk_builder.h"
#include "test_support.h"

namespace dk::fat {
namespace {

#define REQUIRE_DSKTRANS(path) \
  if ((path).empty()) GTEST_SKIP() << "dsktrans (libdsk-utils) not installed"

const struct {
  const char* name;
  DiskFormat format;
} kFormats[] = {{"160k", DiskFormat::k160K},  {"180k", DiskFormat::k180K}, {"320k", DiskFormat::k320K},
                {"360k", DiskFormat::k360K},  {"720k", DiskFormat::k720K}, {"1200k", DiskFormat::k1200K},
                {"1440k", DiskFormat::k1440K}};

// A diskette of `format`; `n` makes it differ from the others (scan passes
// over a diskette the catalog already holds).
std::vector<uint8_t> diskette(DiskFormat format, const std::string& label, uint32_t n) {
  ImageBuilder b(format);
  if (!label.empty()) b.label(label);
  return mustBuild(
      b.file("COMMAND.COM", 25307 + n, dosDate(1985, 1, 5), dosTime(15, 5))
          .file("READ.ME", 1200, dosDate(1986, 2, 14), dosTime(10, 30), attr::kReadOnly)
          .dir("GAMES", dosDate(1986, 3, 1), 0)
          .file("GAMES/PAC.COM", 35000, dosDate(1984, 11, 2), dosTime(21, 15))
          .file("IO.SYS", 22100, dosDate(1985, 3, 7), dosTime(13, 5), attr::kHidden | attr::kSystem));
}

// Runs dsktrans with `args` (quietly) and says whether it succeeded.
void dsktrans(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args.begin(), args.end());
  const ToolRun r = runTool(argv);
  ASSERT_EQ(r.exitCode, 0) << "dsktrans " << args.front() << " ...: " << r.output.substr(0, 300);
}

TEST(DsktransPeer, TeleDiskAndCopyQmFilesOfEveryFormatAreCataloguedAsTheirRawTwins) {
  const std::string tool = findTool("dsktrans");
  REQUIRE_DSKTRANS(tool);
  TempDir dir;
  for (const char* kind : {"raw", "td0", "cqm"}) std::filesystem::create_directories(dir.path() + "/" + kind);
  int n = 0;
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::string stem = std::to_string(++n) + "-" + f.name;
    const std::string raw = dir.path() + "/raw/" + stem + ".img";
    const std::vector<uint8_t> bytes =
        diskette(f.format, n % 2 ? "" : "PEER " + std::to_string(n), static_cast<uint32_t>(n));
    writeFile(raw, bytes);
    const std::string td0 = dir.path() + "/td0/" + stem + ".td0", cqm = dir.path() + "/cqm/" + stem + ".CQM";
    dsktrans(tool, {"-otype", "tele", raw, td0});
    dsktrans(tool, {"-otype", "copyqm", raw, cqm});
    for (const std::string& made : {td0, cqm}) {
      MediumOpen open = openDiskMedium(made, MediumAccess::Read);
      ASSERT_TRUE(open.status.isOk()) << made;
      std::vector<uint8_t> back(open.medium->size());
      ASSERT_TRUE(open.medium->read(0, back).isOk()) << made;
      EXPECT_TRUE(back == bytes) << made << " does not read as its raw twin";
    }
  }
  // The three piles, catalogued by scan as the read command writes them.
  std::vector<std::string> catalogs;
  for (const char* kind : {"raw", "td0", "cqm"}) {
    CliRunner cli;
    cli.drives = DriveMap::defaults(dir.path());
    const std::string catalog = dir.path() + "/" + kind + "/DKEEPFIL.ABC";
    const CliRun r = cli.run("scan", {catalog, dir.path() + "/" + kind, "--label-from-name"});
    EXPECT_EQ(r.status, 0) << kind << ": " << r.err;
    EXPECT_NE(r.out.find("Catalogued 7 diskettes"), std::string::npos) << kind << ": " << r.out;
    catalogs.push_back(slurp(catalog));
  }
  EXPECT_EQ(catalogs[0].size(), size_t{87} * (1 + 7 * 4 + 1));  // three files and a label each
  EXPECT_TRUE(catalogs[1] == catalogs[0]) << "the .TD0 catalog differs from the raw one";
  EXPECT_TRUE(catalogs[2] == catalogs[0]) << "the .CQM catalog differs from the raw one";
}

TEST(DsktransPeer, OurAdvancedCompressionFilesReadBackThroughDsktrans) {
  const std::string tool = findTool("dsktrans");
  REQUIRE_DSKTRANS(tool);
  TempDir dir;
  for (const auto& f : kFormats) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> bytes = diskette(f.format, "ADVANCED", 0);
    TeleDiskTwinOptions o;
    o.advanced = true;
    o.comment = std::string("Made for ") + f.name + "\nby the test";
    o.interleave = 2;
    const std::string td0 = dir.path() + "/" + f.name + ".td0", back = dir.path() + "/" + f.name + ".img";
    writeFile(td0, *teleDiskTwin(bytes, o));
    dsktrans(tool, {"-itype", "tele", "-otype", "raw", td0, back});
    EXPECT_TRUE(readFile(back) == bytes) << "dsktrans reads another diskette out of " << f.name;
  }
}

}  // namespace
}  // namespace dk::fat
