// scan --hash against independent tools: a diskette mtools made (a tree two
// deep, a long name, an empty file) scanned as a raw image, as the TeleDisk
// and CopyQM files dsktrans makes of it, and as a zip member; each file's
// digests, looked up with find --hash by what sha1sum, md5sum and rhash say
// of the bytes mcopy reads back, are on all four; the raw image's digests
// are those of the others' sectors and of the zip member, and a TeleDisk
// file's own bytes are its alone. Skipped where the tools are not installed.
#include <gtest/gtest.h>

#include <sstream>

#include "archive_builder.h"
#include "cli_test_support.h"
#include "fixture_support.h"
#include "peer_test_support.h"
#include "test_support.h"

namespace dk {
namespace {

using fat::findTool;
using fat::firstWordOf;
using fat::generatedBytes;
using fat::mustRun;
using fat::runTool;

size_t linesOf(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(ScanHashPeer, EachFormOfAnMtoolsDisketteHashesAsTheToolsHashItsFiles) {
  const std::string sha1sum = findTool("sha1sum"), md5sum = findTool("md5sum"), rhash = findTool("rhash"),
                    mformat = findTool("mformat"), mmd = findTool("mmd"), mcopy = findTool("mcopy"),
                    dsktrans = findTool("dsktrans");
  for (const std::string& tool : {sha1sum, md5sum, rhash, mformat, mmd, mcopy, dsktrans})
    if (tool.empty()) GTEST_SKIP() << "sha1sum, md5sum, rhash, mtools or dsktrans not installed";
  const TempDir temp;
  const std::string raw = temp.path() + "/peer.img", td0 = temp.path() + "/peer.td0",
                    cqm = temp.path() + "/peer.cqm", zip = temp.path() + "/peer.zip";
  const std::vector<std::string> files = {"DATA.BIN", "Long name of a file.txt", "EMPTY.TXT", "SUB/ODD.BIN",
                                          "SUB/DEEP/big one.dat"};
  const size_t sizes[] = {100'000, 7'777, 0, 511, 600'000};
  mustRun({mformat, "-C", "-f", "1440", "-v", "PEER", "-i", raw, "::"});
  mustRun({mmd, "-i", raw, "::SUB", "::SUB/DEEP"});
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string host = temp.path() + "/source-" + std::to_string(i);
    fat::writeFile(host, generatedBytes(sizes[i], static_cast<uint32_t>(i + 1)));
    mustRun({mcopy, "-i", raw, host, "::" + files[i]});
  }
  mustRun({dsktrans, "-otype", "tele", raw, td0});
  mustRun({dsktrans, "-otype", "copyqm", raw, cqm});
  fat::writeFile(zip, fat::packArchive(fat::ArchiveKind::Zip, {{"PEER.IMG", fat::readFile(raw)}}));

  CliRunner cli;
  cli.drives = DriveMap::defaults(temp.path());
  const CliRun scan = cli.run("scan", {"B:ABC", "--hash", "--again", raw, td0, cqm, zip});
  ASSERT_EQ(scan.status, exitcode::kOk) << scan.err;
  EXPECT_EQ(scan.err, "");
  auto hits = [&](const std::string& hex) {
    const CliRun r = cli.run("find", {"--hash", hex, "B:ABC"});
    EXPECT_EQ(r.status, exitcode::kOk) << r.err;
    return r.out;
  };

  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // The bytes mcopy reads back, as the tools hash them.
    const std::string back = temp.path() + "/back";
    mustRun({mcopy, "-n", "-i", raw, "::" + file, back});
    const std::string sha1 = firstWordOf({sha1sum, back}), md5 = firstWordOf({md5sum, back}),
                      crc32 = firstWordOf({rhash, "--crc32", "--simple", back});
    const std::string bySha1 = hits(sha1);
    EXPECT_EQ(linesOf(bySha1), 4u) << "one on each form of the diskette: " << bySha1;
    EXPECT_EQ(hits(md5), bySha1);
    EXPECT_EQ(hits(crc32), bySha1);
    EXPECT_EQ(linesOf(hits(sha1.substr(0, 8))), 4u);
  }
  // The raw image's digests: its own, the sectors of the TeleDisk and CopyQM files, the zip member's.
  const std::string image = hits(firstWordOf({sha1sum, raw}));
  EXPECT_EQ(linesOf(image), 4u) << image;
  EXPECT_EQ(linesOf(hits(firstWordOf({md5sum, raw}))), 4u);
  EXPECT_NE(image.find("its image's sectors"), std::string::npos) << image;
  EXPECT_EQ(hits(firstWordOf({rhash, "--crc32", "--simple", raw})), image);
  // The TeleDisk file's own bytes are on it alone.
  const std::string own = hits(firstWordOf({sha1sum, td0}));
  EXPECT_EQ(linesOf(own), 1u) << own;
  EXPECT_NE(own.find("its image as stored"), std::string::npos) << own;
}

}  // namespace
}  // namespace dk
