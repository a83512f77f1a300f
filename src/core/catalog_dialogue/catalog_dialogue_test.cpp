#include "catalog_dialogue/catalog_dialogue.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "catalog/catalog_file.h"
#include "faulty_host_files.h"
#include "frame/control.h"
#include "frame/error_codes.h"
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
  std::vector<std::string> filesOn(char drive) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir.path() + "/" + drive, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string headerBytes(int labels, int filenames, int total) {
  CatalogRecord r = headerRecord(
      {static_cast<int16_t>(labels), static_cast<int16_t>(filenames), static_cast<int16_t>(total)});
  return std::string(r.bytes.data(), r.bytes.size());
}

TEST(SelectCatalog, AbcOpensDkeepfilAbcCreatingItForReadDirectories) {
  CatalogMachine m;
  m.fake.type("abc");  // the third letter completes the field
  ASSERT_EQ(m.run([&] { selectCatalog(m.p, CatalogUse::CreateIfMissing); }), RunEnd::Returned);
  EXPECT_EQ(m.filesOn('B'), std::vector<std::string>{"DKEEPFIL.ABC"});
  EXPECT_EQ(m.p.catalog.catalogExt, "ABC ");
  EXPECT_EQ(m.p.catalog.catalogFileName, "B:DKEEPFIL.ABC ");
  ASSERT_TRUE(m.p.catalog.handle && m.p.catalog.handle->isOpen());
  EXPECT_EQ(m.row(1), std::string(18, ' ') + "Volume Labels 0  Filenames 0  Total 0");
  EXPECT_EQ(m.fake.ticksPaused, 40);
  EXPECT_EQ(fs::file_size(m.path('B', "DKEEPFIL.ABC")), 0u);  // opening never writes
}

TEST(SelectCatalog, FindsAnExistingCatalogWhateverItsCaseAndLoadsTheCounts) {
  CatalogMachine m;
  m.put('B', "dkeepfil.abc", headerBytes(2, 5, 7));
  m.fake.type("ABC");
  ASSERT_EQ(m.run([&] { selectCatalog(m.p); }), RunEnd::Returned);
  EXPECT_EQ(m.filesOn('B'), std::vector<std::string>{"dkeepfil.abc"});
  EXPECT_EQ(catalogCounts(m.p), (HeaderCounts{2, 5, 7}));
  EXPECT_EQ(m.row(1), std::string(18, ' ') + "Volume Labels 2  Filenames 5  Total 7");
}

TEST(SelectCatalog, OnlyADifferentExtensionForgetsTheSortOrder) {
  CatalogMachine m;
  m.put('B', "DKEEPFIL.ABC", "");
  m.put('B', "DKEEPFIL.ABD", "");
  m.fake.type("abc");
  ASSERT_EQ(m.run([&] { selectCatalog(m.p); }), RunEnd::Returned);
  m.p.sort.sortOrder = SortOrder::FilenameOrder;
  m.fake.enter();  // the default is the last extension
  ASSERT_EQ(m.run([&] { selectCatalog(m.p); }), RunEnd::Returned);
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::FilenameOrder);
  m.fake.type("ABC");
  ASSERT_EQ(m.run([&] { selectCatalog(m.p); }), RunEnd::Returned);
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::FilenameOrder);
  m.fake.type("ABD");
  ASSERT_EQ(m.run([&] { selectCatalog(m.p); }), RunEnd::Returned);
  EXPECT_EQ(m.p.sort.sortOrder, SortOrder::NotSorted);
  EXPECT_EQ(m.p.catalog.catalogExt, "ABD ");
}

TEST(SelectCatalog, EmptyEntryAsksAgainAndEscGoesToTheMenuWithoutOpening) {
  CatalogMachine m;
  m.fake.enter().esc();
  EXPECT_EQ(m.run([&] { selectCatalog(m.p, CatalogUse::CreateIfMissing); }), RunEnd::BackToMenu);
  EXPECT_EQ(m.fake.keysLeft(), 0u);  // both keys were read: the prompt came twice
  EXPECT_FALSE(m.p.catalog.handle);
  EXPECT_FALSE(fs::exists(m.dir.path() + "/B"));
  EXPECT_EQ(m.p.catalog.catalogExt, "");
}

TEST(SelectCatalog, MissingCatalogDialogueAnswers) {
  struct Case {
    std::string answer;
    RunEnd end;
    std::string driveAfter;
  } cases[] = {
      {"c", RunEnd::BackToMenu, "C"},     // another drive: the extension is asked again (Esc there)
      {"\r", RunEnd::BackToMenu, "D"},    // Enter takes the default D
      {"\x1b", RunEnd::BackToMenu, "D"},  // Esc takes what the field shows, as at the start-up questions
      {"r", RunEnd::BackToMenu, "B"},     // retry on the same drive
      {"Z", RunEnd::BackToMenu, "B"},    {"9", RunEnd::BackToMenu, "B"},
  };
  for (const auto& c : cases) {
    CatalogMachine m;
    m.fake.type("XYZ").type(c.answer);
    bool again = c.answer != "Z" && c.answer != "9";
    if (again) m.fake.esc();
    ASSERT_EQ(m.run([&] { selectCatalog(m.p); }), c.end) << "answer " << c.answer;
    EXPECT_TRUE(m.transcriptHas(std::string(26, ' ') + "NO B:DKEEPFIL.XYZ  ON DRIVE"))
        << "answer " << c.answer;
    EXPECT_TRUE(m.transcriptHas(std::string(18, ' ') + "Put correct diskette in drive and press R key or"));
    EXPECT_EQ(m.p.frame.catalogDrive, c.driveAfter) << "answer " << c.answer;
    EXPECT_EQ(m.fake.keysLeft(), 0u) << "answer " << c.answer;
    if (again) {
      EXPECT_TRUE(m.screenHas("Enter file extension for DKEEPFIL.***")) << "answer " << c.answer;
      EXPECT_TRUE(m.screenHas("XYZ")) << "the prompt offers the same extension, answer " << c.answer;
    }
    EXPECT_FALSE(m.p.catalog.handle);
    EXPECT_TRUE(m.filesOn('B').empty()) << "nothing created, answer " << c.answer;
    EXPECT_GE(m.fake.beeps, 1);
  }
}

TEST(SelectCatalog, ExtensionsDosWouldRefuseNeverBecomeFiles) {
  for (std::string ext : {"a/b", "..", "*", "a:", "a b", "?", ".a", "a\\"}) {
    {  // an existing catalog is looked for: the refusal looks like a missing catalog
      CatalogMachine m;
      fs::create_directories(m.dir.path() + "/B");
      m.fake.type(ext);
      if (ext.size() < 3) m.fake.enter();
      m.fake.type("Z");
      EXPECT_EQ(m.run([&] { selectCatalog(m.p); }), RunEnd::BackToMenu) << ext;
      EXPECT_TRUE(m.transcriptHas("ON DRIVE")) << ext;
      EXPECT_TRUE(m.filesOn('B').empty()) << ext;
    }
    {  // read-directories: refused with a message, asked again
      CatalogMachine m;
      m.fake.type(ext);
      if (ext.size() < 3) m.fake.enter();
      m.fake.type("x").esc();
      EXPECT_EQ(m.run([&] { selectCatalog(m.p, CatalogUse::CreateIfMissing); }), RunEnd::BackToMenu) << ext;
      EXPECT_TRUE(m.transcriptHas("is not a valid file name")) << ext;
      EXPECT_EQ(m.fake.keysLeft(), 0u) << ext;
      EXPECT_FALSE(m.p.catalog.handle) << ext;
      EXPECT_TRUE(fs::is_empty(m.dir.path())) << ext;
    }
  }
}

TEST(SelectCatalog, OpenFailureAfterTheExistenceTestReachesTheErrorHandler) {
  CatalogMachine m;
  m.host.setRule([](const HostCall& call) {
    return call.op == HostOp::Open ? HostFault::fail(ENOMEDIUM) : HostFault::none();
  });
  m.fake.type("abc");
  EXPECT_EQ(errorRaisedBy([&] { m.run([&] { selectCatalog(m.p, CatalogUse::CreateIfMissing); }); }),
            (ProgramError{errcode::kDiskNotReady, place::kCatalogOpen}));
}

}  // namespace
}  // namespace dk
