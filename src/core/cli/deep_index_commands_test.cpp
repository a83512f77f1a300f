// The whole diskette through the subcommands: scan keeps each diskette's
// tree in the deep index beside the catalog, find matches at any depth by
// long and 8.3 names, tree shows one diskette whole, scan --update gives a
// tree to a diskette catalogued before the index, and an index that is not
// ours is told of and left alone while the catalog is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli_test_support.h"
#include "deep_index/deep_index.h"
#include "fixture_support.h"
#include "image_builder.h"
#include "test_machine.h"

namespace dk {
namespace {

namespace fs = std::filesystem;
using fat::DiskFormat;
using fat::ImageBuilder;

constexpr uint16_t kDate = fat::dosDate(1994, 5, 6);
constexpr uint16_t kTime = fat::dosTime(10, 20);

struct TreeMachine {
  TempDir dir;
  CliRunner cli;
  TreeMachine() {
    cli.drives = DriveMap::defaults(dir.path());
    fs::create_directories(dir.path() + "/img");
    fs::create_directories(dir.path() + "/B");
    ImageBuilder letters(DiskFormat::k1440K);
    letters.label("LETTERS", kDate, kTime)
        .file("README.TXT", 10, kDate, kTime)
        .file("BIG.DAT", 40'000, kDate, kTime)
        .dir("SAVES", kDate, kTime)
        .file("SAVES/SLOT1.DAT", 1'400'000, kDate, kTime)
        .longName("My Letters")
        .dir("MYLETT~1", kDate, kTime)
        .longName("letter to grandma.txt")
        .file("MYLETT~1/LETTER~1.TXT", 812, kDate, kTime)
        .longName("taxes 1994.wks")
        .file("MYLETT~1/TAXES1~1.WKS", 4'000, kDate, kTime);
    fat::writeFile(image(), fat::mustBuild(letters));
  }
  std::string image() const { return dir.path() + "/img/letters.img"; }
  std::string index() const { return dir.path() + "/B/DKEEPFIL.TST.index.sqlite"; }
  CliRun run(const std::string& command, const std::vector<std::string>& args) const {
    return cli.run(command, args);
  }
};

TEST(DeepIndexCommands, FindMatchesAtAnyDepthByLongAndShortNames) {
  TreeMachine m;
  const CliRun scan = m.run("scan", {"B:TST", m.image()});
  ASSERT_EQ(scan.status, exitcode::kOk) << scan.err;
  ASSERT_TRUE(fs::exists(m.index()));
  struct Case {
    const char* pattern;
    std::vector<std::string> paths;  // the long paths found, in order
  };
  const Case cases[] = {
      {"SLOT1.DAT", {"\\SAVES\\SLOT1.DAT"}},
      {"slot?.dat", {"\\SAVES\\SLOT1.DAT"}},
      {"*grandma*", {"\\My Letters\\letter to grandma.txt"}},
      {"letter to grandma.txt", {"\\My Letters\\letter to grandma.txt"}},
      {"*1994*", {"\\My Letters\\taxes 1994.wks"}},
      {"README", {"\\README.TXT"}},
      {"*.TXT", {"\\README.TXT", "\\My Letters\\letter to grandma.txt"}},
  };
  for (const Case& c : cases) {
    const CliRun r = m.run("find", {c.pattern, "B:TST", "--json"});
    EXPECT_EQ(r.status, exitcode::kOk) << c.pattern << ": " << r.err;
    std::vector<std::string> paths;
    for (size_t at = r.out.find("\"long_path\":\""); at != std::string::npos;
         at = r.out.find("\"long_path\":\"", at + 1)) {
      std::string path = r.out.substr(at + 13, r.out.find('"', at + 13) - at - 13);
      std::string unescaped;
      for (size_t i = 0; i < path.size(); ++i) unescaped += path[i] == '\\' ? path[++i] : path[i];
      paths.push_back(unescaped);
    }
    EXPECT_EQ(paths, c.paths) << c.pattern << "\n" << r.out;
  }
  // The true size, past the catalog's six digits, and the root entry's record and user fields kept.
  const CliRun slot = m.run("find", {"SLOT1.DAT", "B:TST", "--json"});
  EXPECT_NE(slot.out.find("\"size\":1400000"), std::string::npos) << slot.out;
  EXPECT_NE(slot.out.find("\"path\":\"\\\\SAVES\\\\SLOT1.DAT\""), std::string::npos) << slot.out;
  const CliRun readme = m.run("find", {"README.TXT", "B:TST", "--json"});
  EXPECT_NE(readme.out.find("\"record\":2"), std::string::npos) << readme.out;
  const CliRun text = m.run("find", {"*grandma*", "B:TST"});
  EXPECT_EQ(text.out,
            "B:DKEEPFIL.TST: LETTERS     \\My Letters\\letter to grandma.txt  812  1994-05-06 10:20\n");
}

TEST(DeepIndexCommands, TreeShowsOneDisketteWholeOrItsRootEntriesWithoutAnIndex) {
  TreeMachine m;
  ASSERT_EQ(m.run("scan", {"B:TST", m.image()}).status, exitcode::kOk);
  const CliRun tree = m.run("tree", {"B:TST", "letters"});
  ASSERT_EQ(tree.status, exitcode::kOk) << tree.err;
  EXPECT_NE(tree.out.find("1.44M, serial 1985-0307"), std::string::npos) << tree.out;
  EXPECT_NE(tree.out.find("\n  letter to grandma.txt"), std::string::npos) << tree.out;
  EXPECT_NE(tree.out.find("\n  SLOT1.DAT" + std::string(36, ' ') + "1400000  1994-05-06 10:20\n"),
            std::string::npos)
      << tree.out;
  const CliRun json = m.run("tree", {"B:TST", "LETTERS", "--json"});
  EXPECT_NE(json.out.find("\"long_path\":\"\\\\My Letters\\\\letter to grandma.txt\""), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"source\":"), std::string::npos);

  EXPECT_EQ(m.run("tree", {"B:TST", "NOSUCH"}).status, exitcode::kFailure);
  fs::remove(m.index());
  const CliRun rootOnly = m.run("tree", {"B:TST", "LETTERS"});
  EXPECT_EQ(rootOnly.status, exitcode::kOk);
  EXPECT_NE(rootOnly.out.find("root entries only"), std::string::npos) << rootOnly.out;
  EXPECT_EQ(rootOnly.out.find("SLOT1.DAT"), std::string::npos) << rootOnly.out;
  EXPECT_NE(rootOnly.out.find("\nBIG.DAT" + std::string(42, ' ') + "40000\n"), std::string::npos)
      << "a size past 16 bits, as the record keeps it\n"
      << rootOnly.out;
}

TEST(DeepIndexCommands, ScanUpdateGivesATreeToADisketteCataloguedBeforeTheIndex) {
  TreeMachine m;
  ASSERT_EQ(m.run("scan", {"B:TST", m.image()}).status, exitcode::kOk);
  fs::remove(m.index());
  EXPECT_EQ(m.run("find", {"SLOT1.DAT", "B:TST"}).out, "") << "root entries only";
  const CliRun update = m.run("scan", {"B:TST", "--update", m.image()});
  ASSERT_EQ(update.status, exitcode::kOk) << update.err;
  EXPECT_NE(m.run("find", {"SLOT1.DAT", "B:TST"}).out.find("\\SAVES\\SLOT1.DAT"), std::string::npos);
}

TEST(DeepIndexCommands, AnIndexThatIsNotOursIsToldOfAndLeftWhileTheCatalogIsWritten) {
  TreeMachine m;
  { std::ofstream(m.index(), std::ios::binary) << std::string(4096, 'x'); }
  const CliRun scan = m.run("scan", {"B:TST", m.image()});
  EXPECT_EQ(scan.status, exitcode::kOk) << scan.err;
  EXPECT_NE(scan.err.find("the catalog is written without it"), std::string::npos) << scan.err;
  EXPECT_NE(scan.out.find("Catalogued 1 diskette"), std::string::npos) << scan.out;
  std::ifstream in(m.index(), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            std::string(4096, 'x'));
  const CliRun find = m.run("find", {"README.TXT", "B:TST"});
  EXPECT_EQ(find.status, exitcode::kOk);
  EXPECT_NE(find.out.find("README"), std::string::npos) << "the catalog still serves";
  EXPECT_NE(find.err.find("root entries only"), std::string::npos) << find.err;
}

}  // namespace
}  // namespace dk
