// The crash model of FaultyHostFiles: after crash() a folder holds what its
// last sync and each file's last sync made durable, nothing written since.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalog_invariants.h"
#include "faulty_host_files.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;

struct CrashModel : ::testing::Test {
  TempDir dir;
  FaultyHostFiles host;
  CrashModel() { host.keepDurableState(); }

  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
  int openFile(const std::string& name, int flags) {
    int fd = -1;
    EXPECT_EQ(host.open(at(name), flags, 0644, fd), 0) << name;
    return fd;
  }
  void put(int fd, const std::string& bytes, int64_t offset = 0) {
    size_t done = 0;
    EXPECT_EQ(host.pwrite(fd, bytes.data(), bytes.size(), offset, done), 0);
  }
  void syncFolder() {
    int fd = -1;
    ASSERT_EQ(host.open(dir.path(), O_RDONLY | O_DIRECTORY, 0, fd), 0);
    EXPECT_EQ(host.fsync(fd), 0);
    host.close(fd);
  }
  std::string held(const std::string& name) const {
    bool exists = false;
    const std::string bytes = readHostFile(at(name), &exists);
    return exists ? bytes : "(absent)";
  }
};

TEST_F(CrashModel, AFileKeepsWhatItsLastSyncMadeDurable) {
  spit(at("old"), "before");
  const int fd = openFile("old", O_RDWR);
  put(fd, "synced");
  EXPECT_EQ(host.fsync(fd), 0);
  put(fd, "later!");
  EXPECT_EQ(host.ftruncate(fd, 3), 0);
  host.close(fd);
  EXPECT_EQ(held("old"), "lat");
  host.crash();
  EXPECT_EQ(held("old"), "synced");
}

TEST_F(CrashModel, ANewFileIsThereOnlyOnceItsFolderIsSynced) {
  struct Case {
    bool syncFile, syncFolder;
    std::string after;
  } cases[] = {
      {false, false, "(absent)"},
      {true, false, "(absent)"},  // its data is on the disk, its name is not
      {false, true, ""},          // its name is, its data is not
      {true, true, "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.syncFile) + std::to_string(c.syncFolder));
    TempDir here;
    FaultyHostFiles h;
    h.keepDurableState();
    int fd = -1;
    ASSERT_EQ(h.open(here.path() + "/new", O_RDWR | O_CREAT | O_EXCL, 0644, fd), 0);
    size_t done = 0;
    EXPECT_EQ(h.pwrite(fd, "data", 4, 0, done), 0);
    if (c.syncFile) {
      EXPECT_EQ(h.fsync(fd), 0);
    }
    h.close(fd);
    if (c.syncFolder) {
      ASSERT_EQ(h.open(here.path(), O_RDONLY | O_DIRECTORY, 0, fd), 0);
      EXPECT_EQ(h.fsync(fd), 0);
      h.close(fd);
    }
    h.crash();
    bool exists = false;
    const std::string bytes = readHostFile(here.path() + "/new", &exists);
    EXPECT_EQ(exists ? bytes : "(absent)", c.after);
  }
}

TEST_F(CrashModel, ARenameOrUnlinkIsUndoneUnlessTheFolderIsSynced) {
  for (bool synced : {false, true}) {
    SCOPED_TRACE(synced);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    host.keepDurableState();
    spit(at("target"), "old");
    spit(at("gone"), "kept?");
    const int fd = openFile("side", O_WRONLY | O_CREAT | O_EXCL);
    put(fd, "new");
    EXPECT_EQ(host.fsync(fd), 0);
    host.close(fd);
    EXPECT_EQ(host.rename(at("side"), at("target")), 0);
    EXPECT_EQ(host.unlink(at("gone")), 0);
    if (synced) syncFolder();
    host.crash();
    EXPECT_EQ(held("target"), synced ? "new" : "old");
    EXPECT_EQ(held("side"), "(absent)");
    EXPECT_EQ(held("gone"), synced ? "(absent)" : "kept?");
    host.clear();
  }
}

TEST_F(CrashModel, AfterTheCrashEveryCallFails) {
  spit(at("f"), "x");
  host.crash();
  int fd = -1;
  EXPECT_EQ(host.open(at("f"), O_RDONLY, 0, fd), EIO);
  HostFileInfo info;
  EXPECT_EQ(host.stat(at("f"), info, true), EIO);
  EXPECT_EQ(host.unlink(at("f")), EIO);
  EXPECT_EQ(held("f"), "x");
  host.clear();
  EXPECT_EQ(host.stat(at("f"), info, true), 0);
}

}  // namespace
}  // namespace dk
