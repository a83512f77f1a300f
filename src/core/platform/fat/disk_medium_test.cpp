#include "platform/fat/disk_medium.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "faulty_host_files.h"
#include "fixture_support.h"

namespace dk::fat {
namespace {

struct MediumFixture {
  MediumFixture() {
    bytes.resize(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    writeFile(path, bytes);
  }
  TempDir dir;
  std::string path = dir.path() + "/d.img";
  std::vector<uint8_t> bytes;
};

TEST(DiskMedium, ARawImageIsReadAndWrittenInPlace) {
  MediumFixture f;
  MediumOpen open = openDiskMedium(f.path, MediumAccess::kWrite);
  ASSERT_EQ(open.status, MediumOpenStatus::kOpen);
  EXPECT_FALSE(open.writeProtected);
  Medium& m = *open.medium;
  EXPECT_EQ(m.size(), 4096u);
  std::vector<uint8_t> out(16);
  ASSERT_TRUE(m.read(512, out));
  EXPECT_TRUE(std::equal(out.begin(), out.end(), f.bytes.begin() + 512));
  const std::vector<uint8_t> patch = {1, 2, 3};
  EXPECT_EQ(m.canWrite(4093, 3), MediumWrite::kDone);
  EXPECT_EQ(m.canWrite(4094, 3), MediumWrite::kFailed);  // never past the end
  ASSERT_EQ(m.write(4093, patch), MediumWrite::kDone);
  ASSERT_EQ(m.flush(), MediumWrite::kDone);
  const std::vector<uint8_t> after = readFile(f.path);
  ASSERT_EQ(after.size(), 4096u);
  EXPECT_EQ(std::vector<uint8_t>(after.end() - 3, after.end()), patch);
}

TEST(DiskMedium, AMediumOpenedForReadingCannotBeWritten) {
  MediumFixture f;
  MediumOpen open = openDiskMedium(f.path, MediumAccess::kRead);
  ASSERT_EQ(open.status, MediumOpenStatus::kOpen);
  const std::vector<uint8_t> patch = {1};
  EXPECT_EQ(open.medium->canWrite(0, 1), MediumWrite::kReadOnly);
  EXPECT_EQ(open.medium->write(0, patch), MediumWrite::kReadOnly);
  EXPECT_EQ(readFile(f.path), f.bytes);
}

TEST(DiskMedium, AnImageWithoutWritePermissionIsWriteProtectedAndStillLocked) {
  MediumFixture f;
  ASSERT_EQ(::chmod(f.path.c_str(), 0444), 0);
  MediumOpen open = openDiskMedium(f.path, MediumAccess::kWrite);
  ASSERT_EQ(open.status, MediumOpenStatus::kOpen);
  EXPECT_TRUE(open.writeProtected);
  const std::vector<uint8_t> patch = {1};
  EXPECT_EQ(open.medium->write(0, patch), MediumWrite::kReadOnly);
  EXPECT_EQ(openDiskMedium(f.path, MediumAccess::kWrite).status, MediumOpenStatus::kInUse);
  EXPECT_EQ(readFile(f.path), f.bytes);
}

TEST(DiskMedium, TheLockKeepsASecondWriterOutUntilTheFirstIsDone) {
  MediumFixture f;
  {
    MediumOpen first = openDiskMedium(f.path, MediumAccess::kWrite);
    ASSERT_EQ(first.status, MediumOpenStatus::kOpen);
    EXPECT_EQ(openDiskMedium(f.path, MediumAccess::kWrite).status, MediumOpenStatus::kInUse);
    // Readers do not wait for the lock.
    EXPECT_EQ(openDiskMedium(f.path, MediumAccess::kRead).status, MediumOpenStatus::kOpen);
  }
  EXPECT_EQ(openDiskMedium(f.path, MediumAccess::kWrite).status, MediumOpenStatus::kOpen);
  // Another program's lock, taken the same way.
  const int other = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(openDiskMedium(f.path, MediumAccess::kWrite).status, MediumOpenStatus::kInUse);
  ::close(other);
}

TEST(DiskMedium, ThingsThatAreNoDisketteAreNotReady) {
  MediumFixture f;
  const std::string fifo = f.dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path :
       {f.dir.path() + "/missing.img", fifo, std::string("/dev/null"), f.dir.path()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(openDiskMedium(path, MediumAccess::kRead).status, MediumOpenStatus::kNotReady);
    EXPECT_EQ(openDiskMedium(path, MediumAccess::kWrite).status, MediumOpenStatus::kNotReady);
  }
}

// Every read and write of the medium goes through the host it was opened on,
// which can fail it.
TEST(DiskMedium, EveryAccessGoesThroughTheHostAndCanFail) {
  MediumFixture f;
  FaultyHostFiles host;
  std::vector<HostCall> seen;
  host.setRule([&](const HostCall& call) {
    if (call.op != HostOp::Read && call.op != HostOp::Write) return HostFault::none();
    seen.push_back(call);
    return call.op == HostOp::Write ? HostFault::fail(EIO) : HostFault::none();
  });
  MediumOpen open = openDiskMedium(f.path, MediumAccess::kWrite, host);
  ASSERT_EQ(open.status, MediumOpenStatus::kOpen);
  seen.clear();  // the look at the first bytes that chose the medium
  std::vector<uint8_t> out(8);
  EXPECT_TRUE(open.medium->read(100, out));
  const std::vector<uint8_t> patch = {1, 2};
  EXPECT_EQ(open.medium->write(200, patch), MediumWrite::kFailed);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, f.path);
  EXPECT_EQ(seen[0].offset, 100u);
  EXPECT_EQ(seen[0].size, 8u);
  EXPECT_EQ(seen[0].op, HostOp::Read);
  EXPECT_EQ(seen[1].offset, 200u);
  EXPECT_EQ(seen[1].op, HostOp::Write);
  EXPECT_EQ(readFile(f.path), f.bytes);
}

}  // namespace
}  // namespace dk::fat
