// The reader and the label writer against independent tools: images that
// mtools makes are listed as mdir lists them; labels we write are what mlabel
// and fatlabel report, and fsck.fat finds no fault afterwards. Skipped where
// the tools are not installed.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string_view>

#include "fixture_support.h"
#include "input/directory_scan.h"
#include "input/volume_label_writer.h"
#include "peer_test_support.h"
#include "test_paths.h"

namespace dk::fat {
namespace {

// The paths are looked up as the struct is constructed, and an empty one means the tool was not
// found. The two checks are separate so that a test can ask for just the set it runs.
struct Tools {
  std::string mformat = findTool("mformat"), mcopy = findTool("mcopy"), mmd = findTool("mmd"),
              mattrib = findTool("mattrib"), mdir = findTool("mdir"), mlabel = findTool("mlabel"),
              fatlabel = findTool("fatlabel"), fsck = findTool("fsck.fat");
  bool mtools() const {
    return !(mformat.empty() || mcopy.empty() || mmd.empty() || mattrib.empty() || mdir.empty() ||
             mlabel.empty());
  }
  bool dosfstools() const { return !(fatlabel.empty() || fsck.empty()); }
};

// GTEST_SKIP returns from the function it stands in, so this is a macro to be used directly in the
// test body; inside a helper function it would leave the helper and let the test go on.
#define REQUIRE_TOOLS(cond) \
  if (!(cond)) GTEST_SKIP() << "mtools or dosfstools not installed"

// A host file of `size` bytes whose modification time is the given UTC time.
std::string hostFile(const std::string& dir, const std::string& name, size_t size, int y, int mo, int d,
                     int h, int mi) {
  std::string path = dir + "/" + name;
  writeFile(path, std::vector<uint8_t>(size, 'x'));
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, so 1985 and 3 become 85 and 2.
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi;
  // timegm reads the fields as UTC, where mktime would shift them by the local time zone.
  const time_t t = timegm(&tm);
  // The access time comes first, then the modification time, which is the one mcopy -m carries
  // over to the diskette.
  const struct timeval tv[2] = {{t, 0}, {t, 0}};
  ::utimes(path.c_str(), tv);
  return path;
}

// The fields joined with one blank between each two.
std::string spaced(std::initializer_list<std::string_view> fields) {
  std::string line;
  // An empty field still gets its blank, so NOEXT, which has no extension, shows two blanks before
  // its size. Both listings are put together here and so agree on that.
  for (auto f = fields.begin(); f != fields.end(); ++f) {
    if (f != fields.begin()) line += ' ';
    line += *f;
  }
  return line;
}

// What mdir lists, one line per entry: "NAME EXT SIZE-OR-<DIR> YYYY-MM-DD H:MM",
// and the label line.
std::vector<std::string> mdirListing(const Tools& t, const std::string& image, std::string& label) {
  const ToolRun r = runTool({t.mdir, "-i", image, "::"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> lines;
  std::istringstream in(r.output);
  bool inList = false;
  for (std::string line; std::getline(in, line);) {
    // The prefix is 22 characters long, so the rest of the line is the label. When neither label
    // line appears, label keeps what the caller put in it.
    if (line.rfind(" Volume in drive : is ", 0) == 0) label = line.substr(22);
    if (line.rfind(" Volume in drive : has no label", 0) == 0) label = "";
    // Entries start after this heading; the lines above it describe the volume.
    if (line.rfind("Directory for", 0) == 0) {
      inList = true;
      continue;
    }
    if (!inList || line.empty()) continue;
    // The summary line with the file count and the bytes ends the entries, so the free-space line
    // after it is not parsed as one.
    if (line.find(" file") != std::string::npos && line.find("bytes") != std::string::npos) break;
    // mdir prints fixed columns: the name in 0 to 7, the extension in 9 to 11, and the size or
    // directory mark from 13 on. Three words are taken from there, so a long name behind the time
    // is ignored.
    std::istringstream fields(line.substr(13));
    std::string size, date, time;
    fields >> size >> date >> time;
    std::string name = line.substr(0, 8), ext = line.substr(9, 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    lines.push_back(spaced({name, ext, size, date, time}));
  }
  return lines;
}

// The same form from our scan.
std::vector<std::string> ourListing(const DirectoryScan& s, const std::vector<std::string>& mdirLines) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < s.listing.entries.size(); ++i) {
    const ListedEntry& entry = s.listing.entries[i];
    // Our names have the same shape of 8 characters, a separator and 3 more, with "..." in the
    // last place for a directory.
    std::string name = entry.name.substr(0, 8), ext = entry.name.substr(9, 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    const bool dir = ext == "...";
    // Lines are paired by position, so both listings must be in the same order. A directory
    // without a partner line keeps its "..." and shows up as a difference.
    if (dir && i < mdirLines.size()) {
      // mdir shows a directory's real extension; we show "...".
      std::istringstream f(mdirLines[i]);
      std::string n, e;
      f >> n >> e;
      // The two blanks after a name without an extension are skipped by >>, so for GAMES the
      // second word is already the directory mark and the extension becomes empty; for OLD.V1 it
      // is V1.
      ext = e == "<DIR>" ? "" : e;
    }
    const uint32_t size = entry.size;
    const uint16_t d = entry.date, t = entry.time;
    char buf[64];
    // Undoes the DOS packing: 7 March 1985 is 5 * 512 + 3 * 32 + 7 = 2663, and 13:05 is 13 * 2048
    // + 5 * 32 = 26784.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %d:%02d", 1980 + (d >> 9), (d >> 5) & 15, d & 31, t >> 11,
                  (t >> 5) & 63);
    lines.push_back(spaced({name, ext, dir ? std::string("<DIR>") : std::to_string(size), buf}));
  }
  return lines;
}

// The NUL is added as a character of its own, so it counts in the length of the string that
// scanDirectory gets.
DirectoryScan scanA(DisketteMachine& m) { return scanDirectory(m.p, std::string("A:*.*") + '\0'); }

TEST(FatPeers, OurScanListsWhatMdirLists) {
  const Tools t;
  REQUIRE_TOOLS(t.mtools());
  struct Case {
    const char* format;
    const char* label;  // nullptr: none
    int extraFiles;     // plain files beyond the fixed ones
  };
  // The 150 extra files need 4,800 bytes of directory entries, so the last listing has to run
  // across more than nine root sectors.
  const Case cases[] = {{"360", "MTOOLSDISK", 0}, {"1440", nullptr, 5}, {"2880", "BIGROOT", 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    DisketteMachine m;
    const std::string img = m.imageA(), host = m.dir.path();
    std::vector<std::string> fmt = {t.mformat, "-C", "-f", c.format, "-i", img};
    if (c.label) fmt.insert(fmt.end(), {"-v", c.label});
    fmt.push_back("::");
    mustRun(fmt);
    // Without -m, mcopy would stamp the files with the time of the test run instead of the times
    // set on the host.
    mustRun({t.mcopy, "-m", "-i", img, hostFile(host, "COMMAND.COM", 23210, 1985, 3, 7, 13, 5),
             hostFile(host, "WS.COM", 20992, 1984, 12, 24, 9, 0),
             hostFile(host, "BIG.DAT", 70000, 2000, 10, 1, 0, 1),
             hostFile(host, "HIDDEN.SYS", 100, 1985, 1, 1, 0, 0),
             hostFile(host, "READONLY.TXT", 10, 1985, 1, 5, 15, 5),
             hostFile(host, "NOEXT", 1, 1990, 6, 30, 23, 59),
             hostFile(host, "Long file name.txt", 300, 1995, 8, 24, 12, 0), "::/"});
    mustRun({t.mattrib, "-i", img, "+h", "::/HIDDEN.SYS"});
    mustRun({t.mattrib, "-i", img, "+r", "::/READONLY.TXT"});
    mustRun({t.mmd, "-i", img, "::/GAMES"});
    mustRun({t.mmd, "-i", img, "::/OLD.V1"});
    std::vector<std::string> extra = {t.mcopy, "-m", "-i", img};
    // Sizes go up from 0 in steps of 7, so F0.DAT is an empty file.
    for (int i = 0; i < c.extraFiles; ++i)
      extra.push_back(
          hostFile(host, "F" + std::to_string(i) + ".DAT", static_cast<size_t>(i) * 7, 1986, 2, 3, 4, 5));
    extra.push_back("::/");
    if (c.extraFiles) mustRun(extra);

    // A placeholder that makes the label comparison fail if no label line was recognised in mdir's
    // output.
    std::string mdirLabel = "<unset>";
    const auto theirs = mdirListing(t, img, mdirLabel);
    const DirectoryScan s = scanA(m);
    EXPECT_EQ(ourListing(s, theirs), theirs);
    // Seven fixed files and two directories make 9, and HIDDEN.SYS is left out of the listing,
    // hence the 1 taken off. With 150 extra files that is 158.
    EXPECT_EQ(s.listing.entries.size(), 9u + c.extraFiles - 1);
    // A diskette without a label scans as a star and 11 blanks, which is turned into the empty
    // string mdirListing gives for it.
    std::string ours = s.diskLabel == "*" + std::string(11, ' ') ? "" : s.diskLabel.substr(0, 11);
    EXPECT_EQ(ours, mdirLabel);
  }
}

TEST(FatPeers, ALabelWeWriteIsWhatMlabelAndFatlabelReadAndFsckFindsNoFault) {
  const Tools t;
  REQUIRE_TOOLS(t.mtools() && t.dosfstools());
  struct Case {
    const char* what;
    const char* format;
    const char* oldLabel;  // nullptr: none
    const char* newLabel;
  };
  // Covers a label that is there already, one that has to be created, and a name that fills all 11
  // characters.
  const Case cases[] = {
      {"rename", "1440", "OLD", "NEW"},
      {"create", "360", nullptr, "BACKUP1"},
      {"full length", "720", "A", "ABCDEFGHIJK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisketteMachine m;
    const std::string img = m.imageA();
    std::vector<std::string> fmt = {t.mformat, "-C", "-f", c.format, "-i", img};
    if (c.oldLabel) fmt.insert(fmt.end(), {"-v", c.oldLabel});
    fmt.push_back("::");
    mustRun(fmt);
    mustRun({t.mcopy, "-i", img, hostFile(m.dir.path(), "AUTOEXEC.BAT", 128, 1985, 3, 7, 13, 5), "::/"});
    // The listing is dropped; the scan runs so that the machine has read the diskette in A before
    // the label is written.
    scanA(m);
    ASSERT_TRUE(writeVolumeLabel(m.p, 'A', c.newLabel));
    std::string label = c.newLabel;
    // mlabel is expected to print the label blank-filled to 11 characters, so NEW gets eight
    // blanks behind it, while fatlabel prints it bare.
    label.resize(11, ' ');
    const ToolRun ml = runTool({t.mlabel, "-s", "-i", img, "::"});
    EXPECT_EQ(ml.output, " Volume label is " + label + "\n");
    const ToolRun fl = runTool({t.fatlabel, img});
    EXPECT_EQ(fl.output, std::string(c.newLabel) + "\n");
    // With -n fsck.fat changes nothing, so it judges the image just as the label writer left it.
    const ToolRun fsck = runTool({t.fsck, "-n", img});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    // A remark about the label need not change the exit code, so the text is searched too; "abel"
    // matches both Label and label.
    EXPECT_EQ(fsck.output.find("abel"), std::string::npos) << fsck.output;
  }
}

TEST(FatPeers, BuilderImagesAreCleanForFsckAndListedByMdir) {
  const Tools t;
  REQUIRE_TOOLS(t.mtools() && t.dosfstools());
  const uint16_t d = dosDate(1985, 3, 7), tm = dosTime(13, 5);
  // Between them the cases hold an empty file, nested subdirectories, a long name and a FAT16
  // volume, so that the builder's own output is checked by outside tools.
  const std::pair<const char*, ImageBuilder> cases[] = {
      {"360K with subdirectories", ImageBuilder(DiskFormat::k360K)
                                       .label("BUILT")
                                       .file("COMMAND.COM", 23210, d, tm)
                                       .dir("GAMES", d, tm)
                                       .file("GAMES/PAC.COM", 70000, d, tm)
                                       .dir("GAMES/SUB", d, tm)
                                       .file("GAMES/SUB/X.BAT", 10, d, tm)
                                       .longName("A long file name.txt")
                                       .file("ALONGF~1.TXT", 3000, d, tm)},
      {"1.44M no label",
       ImageBuilder(DiskFormat::k1440K).file("DBASE.EXE", 300000, d, tm).file("EMPTY.DAT", 0, d, tm)},
      // (fsck.fat 4.2 flags every boot sector without an extended boot record,
      // so the older boot sector is left out here.)
      {"2.88M", ImageBuilder(DiskFormat::k2880K).label("HUGE").file("A.B", 5000, d, tm).dir("D", d, tm)},
      {"FAT16", ImageBuilder::fat16(32768, 4, 512).label("BIG").file("A.DAT", 100000, d, tm)},
  };
  for (const auto& [what, builder] : cases) {
    SCOPED_TRACE(what);
    TempDir dir;
    const std::string img = dir.path() + "/b.img";
    writeFile(img, mustBuild(builder));
    const ToolRun fsck = runTool({t.fsck, "-n", img});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    // The listing itself is not compared here; the exit code shows that mdir could read the root
    // directory.
    EXPECT_EQ(runTool({t.mdir, "-i", img, "::"}).exitCode, 0);
  }
}

TEST(FatPeers, TheBuiltSampleDiskettesAreCleanForFsck) {
  const Tools t;
  REQUIRE_TOOLS(t.dosfstools());
  const std::string folder = binaryDir() + "/samples";
  // The samples are made by the build, so a build without them skips the test instead of failing
  // it.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "samples not built";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    // -n matters here because these are the built samples themselves, not copies.
    const ToolRun fsck = runTool({t.fsck, "-n", entry.path().string()});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }
}

}  // namespace
}  // namespace dk::fat
