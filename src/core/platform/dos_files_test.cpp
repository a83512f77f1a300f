#include "platform/dos_files.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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

// A drive folder that cannot be listed is not ready: no file is taken for
// missing (and none made in its place), and a directory search finds nothing.
TEST_F(DosFilesTest, AFolderThatCannotBeListedIsNotReady) {
  spit(folder('C') + "/DKEEPFIL.ABC", std::string(87, 'x'));
  host.failNth(HostOp::List, 1, HostFault::fail(EIO), true);
  const Status notReady = files.testExists('C', "DKEEPFIL.ABC");
  EXPECT_EQ(notReady.fileError(), FileError::NotReady);
  EXPECT_EQ(notReady.errnoValue(), EIO);
  EXPECT_EQ(files.openRecordFile('C', "DKEEPFIL.NEW", true).error, FileError::NotReady);
  EXPECT_TRUE(files.listNames('C').empty());
  EXPECT_EQ(treeOf(folder('C')), std::vector<std::string>{"DKEEPFIL.ABC"});
  host.clear();
  EXPECT_EQ(files.listNames('C'), std::vector<std::string>{"DKEEPFIL.ABC"});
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
      ASSERT_TRUE(f->read(n, r).isOk());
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
  ASSERT_TRUE(f->read(1, r).isOk());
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

namespace dk {
namespace {

// Once the new file is renamed into place it is the file: whatever fails
// after that (the folder's sync, opening, locking or reading the new file for
// the handles open on the old one) is told as the warning of a success, never
// as "not replaced". A handle whose copy could not be read again refuses to
// read or write rather than showing an empty file.
TEST_F(DosFilesTest, AFailureAfterTheRenameIsAWarningOfAReplacedFile) {
  struct Case {
    const char* what;
    HostOp op;
    int err;
    std::string pathPart;
    bool handleBroken;
  } cases[] = {
      {"the folder cannot be opened", HostOp::Open, EIO, "/B", false},
      {"the folder's sync fails", HostOp::Sync, EIO, "/B", false},
      {"the new file cannot be opened", HostOp::Open, EIO, "DKEEPFIL.ABC", true},
      {"the new file cannot be locked", HostOp::Lock, EWOULDBLOCK, "DKEEPFIL.ABC", true},
      {"the new file cannot be read", HostOp::Read, EIO, "DKEEPFIL.ABC", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(folder('B') + "/DKEEPFIL.ABC", std::string(size_t{87} * 3, 'o'));
    auto f = files.openRecordFile('B', "DKEEPFIL.ABC", false, FileLock::Exclusive).file;
    ASSERT_TRUE(f);
    host.setRule(failingAfterARename(c.op, c.err, c.pathPart));
    const Status s = files.replaceFile('B', "DKEEPFIL.ABC", std::string(87, 'n'));
    host.clear();
    EXPECT_TRUE(s.isOk()) << s.toString();
    EXPECT_TRUE(s.hasWarning());
    EXPECT_EQ(slurp(folder('B') + "/DKEEPFIL.ABC"), std::string(87, 'n'));
    EXPECT_EQ(treeOf(folder('B')), std::vector<std::string>{"DKEEPFIL.ABC"});
    RecordBytes r;
    const Status read = f->read(1, r);
    EXPECT_EQ(f->broken(), c.handleBroken);
    if (c.handleBroken) {
      EXPECT_FALSE(read.isOk()) << "a copy that could not be read again reads as nothing";
      EXPECT_FALSE(f->write(1, recordOf('w')).isOk());
    } else {
      EXPECT_EQ(r, recordOf('n'));
    }
    f->close();
  }
}

// A write fails and the file cannot be read again: the copy no longer stands
// for the file. Every later read and write of every handle fails with the
// error; nothing reads as an empty file, and no header write can put an
// empty catalog's header over record 1.
TEST_F(DosFilesTest, ACopyThatCannotBeReadAgainRefusesEveryReadAndWrite) {
  const std::string old = std::string(87, '1') + std::string(87, '2');
  spit(folder('B') + "/DKEEPFIL.ABC", old);
  auto a = files.openRecordFile('B', "DKEEPFIL.ABC", false, FileLock::Exclusive).file;
  auto b = files.openRecordFile('B', "DKEEPFIL.ABC", false).file;
  ASSERT_TRUE(a && b);
  host.setRule([](const HostCall& call) {
    return call.op == HostOp::Write || call.op == HostOp::Read ? HostFault::fail(EIO) : HostFault::none();
  });
  EXPECT_EQ(a->write(3, recordOf('3')).errnoValue(), EIO);
  host.clear();
  EXPECT_TRUE(a->broken());
  for (RecordFile* f : {a.get(), b.get()}) {
    RecordBytes r;
    const Status read = f->read(1, r);
    EXPECT_FALSE(read.isOk());
    EXPECT_EQ(read.fileError(), FileError::DeviceIo) << read.toString();
    EXPECT_EQ(read.errnoValue(), EIO);
    EXPECT_FALSE(f->write(1, recordOf('h')).isOk());
    EXPECT_FALSE(f->sync().isOk());
  }
  EXPECT_EQ(slurp(folder('B') + "/DKEEPFIL.ABC"), old);
  // A handle opened afresh reads the file again and stands for it.
  a.reset();
  b.reset();
  auto c = files.openRecordFile('B', "DKEEPFIL.ABC", false, FileLock::Exclusive).file;
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->broken());
  EXPECT_EQ(c->byteLength(), old.size());
}

TEST_F(DosFilesTest, AFileOverTheWholeFileLimitIsTooLargeNotADeviceError) {
  fs::create_directories(folder('B'));
  const std::string path = folder('B') + "/BIG.DTA";
  { std::ofstream(path, std::ios::binary) << ""; }
  fs::resize_file(path, DosFiles::kWholeFileLimit + 1);  // sparse: no disk taken
  std::string out = "left";
  const Status s = files.readWholeFile('B', "BIG.DTA", out);
  EXPECT_EQ(s.fileError(), FileError::TooLarge) << s.toString();
  EXPECT_TRUE(out.empty());
  fs::resize_file(path, 10);
  EXPECT_TRUE(files.readWholeFile('B', "BIG.DTA", out).isOk());
  EXPECT_EQ(out, std::string(10, '\0'));
}

// The safe rewrite's hidden side file is made afresh (O_EXCL|O_NOFOLLOW). A
// stale one that the program left is removed first; anything else standing
// there is refused without blocking (a FIFO) and without writing through it
// (a hard link or a link to a file outside the folder).
TEST_F(DosFilesTest, TheSideFileIsMadeAfreshNeverThroughWhatStandsThere) {
  const std::string side = folder('B') + "/.dirkeep-DKEEPFIL.ABC.new";
  const std::string outside = dir.path() + "/outside";
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool replaced;
  } cases[] = {
      {"a stale side file", [&] { spit(side, "half a catalog"); }, true},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(side.c_str(), 0600), 0); }, false},
      {"a hard link to a file outside", [&] { fs::create_hard_link(outside, side); }, false},
      {"a link to a file outside", [&] { fs::create_symlink(outside, side); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder('B'));
    spit(folder('B') + "/DKEEPFIL.ABC", "old");
    spit(outside, "precious");
    c.plant();
    const Status s = files.replaceFile('B', "DKEEPFIL.ABC", "new");
    EXPECT_EQ(s.isOk(), c.replaced) << s.toString();
    EXPECT_EQ(slurp(folder('B') + "/DKEEPFIL.ABC"), c.replaced ? "new" : "old");
    EXPECT_EQ(slurp(outside), "precious");
    if (c.replaced) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(side)));
    }
  }
}

// A drive folder whose mode bits allow no write is read only, for root too:
// its catalogs open for reading only and it takes no new file.
TEST_F(DosFilesTest, AFolderWithoutWriteBitsIsReadOnlyForRootToo) {
  spit(folder('B') + "/DKEEPFIL.ABC", std::string(87, 'x'));
  fs::permissions(folder('B'), fs::perms::owner_read | fs::perms::owner_exec);
  auto f = files.openRecordFile('B', "DKEEPFIL.ABC", false);
  ASSERT_TRUE(f.file) << f.status.toString();
  EXPECT_FALSE(f.file->writable());
  EXPECT_EQ(f.file->write(1, recordOf('w')).fileError(), FileError::WriteProtected);
  EXPECT_EQ(files.openRecordFile('B', "DKEEPFIL.NEW", true).error, FileError::WriteProtected);
  EXPECT_EQ(files.replaceFile('B', "DKEEPFIL.ABC", "new").fileError(), FileError::WriteProtected);
  fs::permissions(folder('B'), fs::perms::owner_all);
  EXPECT_EQ(slurp(folder('B') + "/DKEEPFIL.ABC"), std::string(87, 'x'));
  EXPECT_EQ(treeOf(folder('B')), std::vector<std::string>{"DKEEPFIL.ABC"});
}

}  // namespace
}  // namespace dk
