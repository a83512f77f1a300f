#include "platform/dos_files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "faulty_host_files.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;

RecordBytes recordOf(char c) {
  RecordBytes r;
  r.fill(c);
  return r;
}

// Every name below the top folder, for "nothing was created" checks.
std::vector<std::string> treeOf(const std::string& top) {
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(top)) names.push_back(fs::relative(e.path(), top).string());
  std::sort(names.begin(), names.end());
  return names;
}

struct DosFilesTest : ::testing::Test {
  TempDir dir;
  FaultyHostFiles host;
  DosFiles files{DriveMap::defaults(dir.path()), host};
  std::string folder(char d) const { return dir.path() + "/" + d; }
};

TEST(DosNames, WhatDosTakes) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {"DKEEPFIL.ABC", true},    {"DKEEPFIL.A", true},
      {"README", true},          {"A.B", true},
      {"X\x80\xE9.\x99", false},  // bytes from 128 up would not be valid UTF-8 on the host
      {"DKEEPFIL.\x82", false},  {"", false},
      {".ABC", false},           {"DKEEPFIL.", false},
      {"DKEEPFIL.ABCD", false},  {"ABCDEFGHI", false},
      {"A.B.C", false},          {"DKEEPFIL..", false},
      {"DKEEPFIL.A/B", false},   {"DKEEPFIL.A\\B", false},
      {"DKEEPFIL.A:", false},    {"DKEEPFIL.*", false},
      {"DKEEPFIL.?", false},     {"DKEEPFIL.\"", false},
      {"DKEEPFIL.<", false},     {"DKEEPFIL.>", false},
      {"DKEEPFIL.|", false},     {"DKEEPFIL.+", false},
      {"DKEEPFIL.=", false},     {"DKEEPFIL.;", false},
      {"DKEEPFIL.,", false},     {"DKEEPFIL.[", false},
      {"DKEEPFIL.]", false},     {"DKEEPFIL.A B", false},
      {"DKEEPFIL.\t", false},    {std::string("DKEEPFIL.\0", 10), false},
      {"DKEEPFIL.\x7F", false},  {"..", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidDosName(c.name), c.valid) << "name '" << c.name << "'";
}

TEST_F(DosFilesTest, NewFilesInCapitalsExistingOnesFoundInAnyCase) {
  auto created = files.openRecordFile('B', "dkeepfil.new", true);
  ASSERT_EQ(created.error, FileError::None);
  EXPECT_EQ(created.file->hostPath(), folder('B') + "/DKEEPFIL.NEW");  // the folder was made on first use
  EXPECT_TRUE(fs::is_regular_file(folder('B') + "/DKEEPFIL.NEW"));

  spit(folder('C') + "/dkeepfil.abc", std::string(87, 'x'));
  EXPECT_EQ(files.testExists('C', "DKEEPFIL.ABC").fileError(), FileError::None);
  auto found = files.openRecordFile('C', "DKEEPFIL.ABC", true);
  ASSERT_EQ(found.error, FileError::None);
  EXPECT_EQ(found.file->hostPath(), folder('C') + "/dkeepfil.abc");
  EXPECT_EQ(treeOf(folder('C')), std::vector<std::string>{"dkeepfil.abc"});  // no second file

  EXPECT_EQ(files.testExists('C', "DKEEPFIL.XYZ").fileError(), FileError::NotFound);
  EXPECT_EQ(files.testExists('D', "DKEEPFIL.XYZ").fileError(), FileError::NotFound);  // folder not there yet
  EXPECT_FALSE(fs::exists(folder('D')));  // and a look does not make it
  EXPECT_EQ(files.openRecordFile('D', "DKEEPFIL.XYZ", false).error, FileError::NotFound);
}

TEST_F(DosFilesTest, BadNamesAndDrivesNeverReachTheHost) {
  fs::create_directories(folder('B'));
  for (std::string name : {"../DKEEPFIL.ABC", "DKEEPFIL.A/B", "DKEEPFIL..", "DKEEPFIL.\\", "..",
                           "/etc/passwd", "DKEEPFIL.A\nB"}) {
    EXPECT_EQ(files.testExists('B', name).fileError(), FileError::BadName) << name;
    EXPECT_EQ(files.openRecordFile('B', name, true).error, FileError::BadName) << name;
    EXPECT_EQ(files.replaceFile('B', name, "x").fileError(), FileError::BadName) << name;
  }
  EXPECT_EQ(treeOf(dir.path()), std::vector<std::string>{"B"});

  DriveMap map = DriveMap::defaults(dir.path());
  map.paths[2].clear();                      // no drive C
  map.paths[3] = dir.path() + "/image.img";  // drive D is a diskette image
  spit(map.paths[3], "not a folder");
  DosFiles odd(map);
  EXPECT_EQ(odd.openRecordFile('C', "DKEEPFIL.ABC", true).error, FileError::NotReady);
  EXPECT_EQ(odd.openRecordFile('D', "DKEEPFIL.ABC", true).error, FileError::NotAFile);  // a path error
  EXPECT_EQ(odd.openRecordFile('G', "DKEEPFIL.ABC", true).error, FileError::NotReady);
}

TEST_F(DosFilesTest, FoldersAndPipesUnderACatalogNameAreRefusedWithoutWaiting) {
  fs::create_directories(folder('B') + "/DKEEPFIL.DIR");
  ASSERT_EQ(::mkfifo((folder('B') + "/DKEEPFIL.PIP").c_str(), 0600), 0);
  EXPECT_EQ(files.testExists('B', "DKEEPFIL.DIR").fileError(), FileError::NotAFile);
  EXPECT_EQ(files.openRecordFile('B', "DKEEPFIL.DIR", true).error, FileError::NotAFile);
  EXPECT_EQ(files.testExists('B', "DKEEPFIL.PIP").fileError(), FileError::NotAFile);
  EXPECT_EQ(files.openRecordFile('B', "DKEEPFIL.PIP", true).error, FileError::NotAFile);
}

TEST_F(DosFilesTest, RecordsByNumberPastTheEndAndPartialRecords) {
  // 2 records and 10 bytes: not a multiple of 87.
  spit(folder('B') + "/DKEEPFIL.ODD", std::string(87, 'a') + std::string(87, 'b') + "0123456789");
  auto f = files.openRecordFile('B', "DKEEPFIL.ODD", false).file;
  ASSERT_TRUE(f);
  EXPECT_EQ(f->recordCount(), 3);
  RecordBytes r;
  ASSERT_EQ(f->read(2, r).fileError(), FileError::None);
  EXPECT_EQ(std::string(r.data(), 87), std::string(87, 'b'));
  ASSERT_EQ(f->read(3, r).fileError(), FileError::None);
  EXPECT_EQ(std::string(r.data(), 87), "0123456789" + std::string(77, '\0'));
  ASSERT_EQ(f->read(500, r).fileError(), FileError::None);
  EXPECT_EQ(std::string(r.data(), 87), std::string(87, '\0'));
  for (int bad : {0, -1, kMaxRecordNumber + 1}) {
    EXPECT_EQ(f->read(bad, r).fileError(), FileError::BadRecordNumber) << bad;
    EXPECT_EQ(f->write(bad, recordOf('z')).fileError(), FileError::BadRecordNumber) << bad;
  }
  // Writing past the end grows the file; the gap reads as NUL records.
  ASSERT_EQ(f->write(6, recordOf('f')).fileError(), FileError::None);
  std::string disk = slurp(folder('B') + "/DKEEPFIL.ODD");
  ASSERT_EQ(disk.size(), 6u * 87);
  EXPECT_EQ(disk.substr(size_t{3} * 87, 87), std::string(87, '\0'));
  ASSERT_EQ(f->read(5, r).fileError(), FileError::None);
  EXPECT_EQ(std::string(r.data(), 87), std::string(87, '\0'));
}

TEST_F(DosFilesTest, TwoHandlesOnOneFileAgreeAndCloseAllClosesBoth) {
  auto a = files.openRecordFile('B', "DKEEPFIL.ABC", true).file;
  auto b = files.openRecordFile('B', "dkeepfil.abc", false).file;
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->write(2, recordOf('A')).fileError(), FileError::None);
  RecordBytes r;
  ASSERT_EQ(b->read(2, r).fileError(), FileError::None);
  EXPECT_EQ(r, recordOf('A'));
  ASSERT_EQ(b->write(2, recordOf('B')).fileError(), FileError::None);
  ASSERT_EQ(a->read(2, r).fileError(), FileError::None);
  EXPECT_EQ(r, recordOf('B'));
  EXPECT_EQ(a->sync().fileError(), FileError::None);

  files.closeAll();
  EXPECT_FALSE(a->isOpen());
  EXPECT_FALSE(b->isOpen());
  EXPECT_EQ(a->read(2, r).fileError(), FileError::Closed);
  EXPECT_EQ(b->write(2, recordOf('C')).fileError(), FileError::Closed);
  EXPECT_EQ(slurp(folder('B') + "/DKEEPFIL.ABC").substr(87), std::string(87, 'B'));
}

TEST_F(DosFilesTest, ReadOnlyFileOpensForReadingOnly) {
  spit(folder('B') + "/DKEEPFIL.RO", std::string(87, 'r'));
  fs::permissions(folder('B') + "/DKEEPFIL.RO", fs::perms::owner_read);
  auto f = files.openRecordFile('B', "DKEEPFIL.RO", false).file;
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->writable());
  EXPECT_EQ(f->write(1, recordOf('w')).fileError(), FileError::WriteProtected);
}

TEST_F(DosFilesTest, InjectedWriteFaultsLeaveTheCopyEqualToTheFile) {
  auto f = files.openRecordFile('B', "DKEEPFIL.ABC", true).file;
  ASSERT_EQ(f->write(1, recordOf('1')).fileError(), FileError::None);
  for (HostFault fault : {HostFault::fail(ENOSPC), HostFault::shortened(), HostFault::fail(ENOMEDIUM)}) {
    host.failNth(HostOp::Write, 1, fault);
    EXPECT_NE(f->write(2, recordOf('2')).fileError(), FileError::None) << fault.error;
    host.clear();
    std::string disk = slurp(folder('B') + "/DKEEPFIL.ABC");
    std::string copy;
    for (int n = 1; n <= f->recordCount(); ++n) {
      RecordBytes r;
      f->read(n, r);
      copy.append(r.data(), 87);
    }
    EXPECT_EQ(copy.substr(0, disk.size()), disk) << fault.error;
    EXPECT_EQ(copy.substr(0, 87), std::string(87, '1'));
  }
  host.failNth(HostOp::Open, 1, HostFault::fail(ENOMEDIUM), true);
  EXPECT_EQ(files.openRecordFile('B', "DKEEPFIL.ABC", false).error, FileError::NotReady);
  EXPECT_EQ(files.testExists('B', "DKEEPFIL.ABC").fileError(), FileError::NotReady);
}

TEST_F(DosFilesTest, ReplaceFileSwapsTheWholeFileAndOpenHandlesFollow) {
  spit(folder('B') + "/dkeepfil.abc", std::string(size_t{87} * 3, 'o'));
  auto f = files.openRecordFile('B', "DKEEPFIL.ABC", false).file;
  ASSERT_TRUE(f);
  ASSERT_EQ(files.replaceFile('B', "DKEEPFIL.ABC", std::string(87, 'n')).fileError(), FileError::None);
  EXPECT_EQ(treeOf(folder('B')), std::vector<std::string>{"dkeepfil.abc"});  // same name, no side file
  EXPECT_EQ(slurp(folder('B') + "/dkeepfil.abc"), std::string(87, 'n'));
  RecordBytes r;
  f->read(1, r);
  EXPECT_EQ(r, recordOf('n'));
  EXPECT_EQ(f->recordCount(), 1);
  ASSERT_EQ(f->write(2, recordOf('w')).fileError(), FileError::None);  // and writes reach the new file
  EXPECT_EQ(slurp(folder('B') + "/dkeepfil.abc").size(), 2u * 87);
}

TEST_F(DosFilesTest, ReplaceFileFailingPartWayLeavesTheOldFileIntact) {
  const std::string old(size_t{87} * 4, 'o');
  spit(folder('B') + "/DKEEPFIL.ABC", old);
  struct Case {
    HostOp op;
    HostFault fault;
  } cases[] = {{HostOp::Open, HostFault::fail(ENOSPC)},
               {HostOp::Write, HostFault::shortened()},
               {HostOp::Write, HostFault::fail(ENOSPC)},
               {HostOp::Sync, HostFault::fail(EIO)},
               {HostOp::Rename, HostFault::fail(ENOMEDIUM)}};
  for (const auto& c : cases) {
    const std::string what = std::string(hostOpName(c.op)) + " fault " + std::to_string(c.fault.error);
    host.failNth(c.op, 1, c.fault, false, ".dirkeep-");
    EXPECT_NE(files.replaceFile('B', "DKEEPFIL.ABC", std::string(size_t{87} * 9, 'n')).fileError(),
              FileError::None)
        << what;
    host.clear();
    EXPECT_EQ(slurp(folder('B') + "/DKEEPFIL.ABC"), old) << what;
    EXPECT_EQ(treeOf(folder('B')), std::vector<std::string>{"DKEEPFIL.ABC"}) << what;
  }
}

}  // namespace
}  // namespace dk
