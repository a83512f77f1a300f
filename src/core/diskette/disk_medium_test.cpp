/*
 * Checks openDiskMedium against real files in a temporary directory. The tests build a fresh
 * patterned image, open it for reading or writing, and compare what the medium returns with the
 * bytes on disk, read back separately through readFile. Some tests keep one medium open while
 * opening the image again, so the lifetime of each MediumOpen matters: the lock goes with it. The
 * last test puts a fault-injecting host between the medium and the file, to see which calls reach
 * the host and how a failed one is reported.
 */
#include "diskette/disk_medium.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "faulty_host_files.h"
#include "fixture_support.h"

namespace dk::fat {
namespace {

struct MediumFixture {
  MediumFixture() {
    bytes.resize(4096);
    // The product is cut to a byte, so offset 100 holds 700 mod 256 = 188. The pattern repeats
    // every 256 bytes, and two offsets hold the same value only when they differ by a multiple of
    // that.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    writeFile(path, bytes);
  }
  // Must stay above path, whose initializer calls dir.path(): members are initialized in the order
  // they are declared.
  TempDir dir;
  std::string path = dir.path() + "/d.img";
  std::vector<uint8_t> bytes;
};

TEST(DiskMedium, ARawImageIsReadAndWrittenInPlace) {
  MediumFixture f;
  MediumOpen open = openDiskMedium(f.path, MediumAccess::Write);
  ASSERT_TRUE(open.status.isOk());
  EXPECT_FALSE(open.writeProtected);
  Medium& m = *open.medium;
  EXPECT_EQ(m.size(), 4096u);
  std::vector<uint8_t> out(16);
  ASSERT_TRUE(m.read(512, out).isOk());
  EXPECT_TRUE(std::equal(out.begin(), out.end(), f.bytes.begin() + 512));
  const std::vector<uint8_t> patch = {1, 2, 3};
  // The last range that fits: 4093 + 3 = 4096, the size of the image. Starting one byte later
  // would end at 4097.
  EXPECT_TRUE(m.canWrite(4093, 3).isOk());
  EXPECT_EQ(m.canWrite(4094, 3).fileError(), FileError::DeviceIo);  // never past the end
  ASSERT_TRUE(m.write(4093, patch).isOk());
  ASSERT_TRUE(m.flush().isOk());
  const std::vector<uint8_t> after = readFile(f.path);
  // A write in place leaves the length of the file as it was.
  ASSERT_EQ(after.size(), 4096u);
  EXPECT_EQ(std::vector<uint8_t>(after.end() - 3, after.end()), patch);
}

TEST(DiskMedium, AMediumOpenedForReadingCannotBeWritten) {
  MediumFixture f;
  MediumOpen open = openDiskMedium(f.path, MediumAccess::Read);
  ASSERT_TRUE(open.status.isOk());
  const std::vector<uint8_t> patch = {1};
  EXPECT_EQ(open.medium->canWrite(0, 1).fileError(), FileError::WriteProtected);
  EXPECT_EQ(open.medium->write(0, patch).fileError(), FileError::WriteProtected);
  EXPECT_EQ(readFile(f.path), f.bytes);
}

TEST(DiskMedium, AnImageWithoutWritePermissionIsWriteProtectedAndStillLocked) {
  MediumFixture f;
  ASSERT_EQ(::chmod(f.path.c_str(), 0444), 0);
  MediumOpen open = openDiskMedium(f.path, MediumAccess::Write);
  ASSERT_TRUE(open.status.isOk());
  EXPECT_TRUE(open.writeProtected);
  const std::vector<uint8_t> patch = {1};
  EXPECT_EQ(open.medium->write(0, patch).fileError(), FileError::WriteProtected);
  // The first medium is still open here, and holds the lock although it cannot write.
  EXPECT_EQ(openDiskMedium(f.path, MediumAccess::Write).status.code(), Status::Code::InUse);
  EXPECT_EQ(readFile(f.path), f.bytes);
}

TEST(DiskMedium, TheLockKeepsASecondWriterOutUntilTheFirstIsDone) {
  MediumFixture f;
  {
    // The inner block ends the life of this medium, which gives up the lock before the next open
    // for writing.
    MediumOpen first = openDiskMedium(f.path, MediumAccess::Write);
    ASSERT_TRUE(first.status.isOk());
    EXPECT_EQ(openDiskMedium(f.path, MediumAccess::Write).status.code(), Status::Code::InUse);
    // Readers do not wait for the lock.
    EXPECT_TRUE(openDiskMedium(f.path, MediumAccess::Read).status.isOk());
  }
  EXPECT_TRUE(openDiskMedium(f.path, MediumAccess::Write).status.isOk());
  // Another program's lock, taken the same way.
  const int other = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // A flock belongs to the open file description, so this separate open conflicts even within one
  // process. LOCK_NB makes a lock already held fail the test at once instead of hanging it.
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(openDiskMedium(f.path, MediumAccess::Write).status.code(), Status::Code::InUse);
  ::close(other);
}

TEST(DiskMedium, ThingsThatAreNoDisketteAreNotReady) {
  MediumFixture f;
  const std::string fifo = f.dir.path() + "/pipe";
  // Nothing ever opens the other end, so a plain blocking open of this pipe for reading would hang
  // the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path :
       {f.dir.path() + "/missing.img", fifo, std::string("/dev/null"), f.dir.path()}) {
    SCOPED_TRACE(path);
    for (const MediumAccess access : {MediumAccess::Read, MediumAccess::Write}) {
      const Status status = openDiskMedium(path, access).status;
      EXPECT_FALSE(status.isOk());
      EXPECT_NE(status.code(), Status::Code::InUse) << status.toString();
    }
  }
}

// Every read and write of the medium goes through the host it was opened on,
// which can fail it; only the first sector, read once at the open to choose
// the medium, is served from what was read then (until the first write).
TEST(DiskMedium, EveryAccessGoesThroughTheHostAndCanFail) {
  MediumFixture f;
  FaultyHostFiles host;
  std::vector<HostCall> seen;
  host.setRule([&](const HostCall& call) {
    // Other operations pass without being recorded, so the counts below cover reads and writes
    // alone.
    if (call.op != HostOp::Read && call.op != HostOp::Write) return HostFault::none();
    seen.push_back(call);
    return call.op == HostOp::Write ? HostFault::fail(EIO) : HostFault::none();
  });
  MediumOpen open = openDiskMedium(f.path, MediumAccess::Write, host);
  ASSERT_TRUE(open.status.isOk());
  ASSERT_EQ(seen.size(), 1u);  // the first sector, which chose the medium
  EXPECT_EQ(seen[0].offset, 0u);
  EXPECT_EQ(seen[0].size, 512u);
  // Drops the read made by the open, so the indexes below start at the first access after it.
  seen.clear();
  std::vector<uint8_t> out(8);
  EXPECT_TRUE(open.medium->read(100, out).isOk());  // inside the first sector
  EXPECT_TRUE(std::equal(out.begin(), out.end(), f.bytes.begin() + 100));
  EXPECT_TRUE(open.medium->read(1000, out).isOk());
  EXPECT_TRUE(std::equal(out.begin(), out.end(), f.bytes.begin() + 1000));
  const std::vector<uint8_t> patch = {1, 2};
  // The write fails, yet it still ends the use of the sector kept from the open, as the next read
  // shows.
  EXPECT_EQ(open.medium->write(200, patch).fileError(), FileError::DeviceIo);
  EXPECT_TRUE(open.medium->read(100, out).isOk());  // after a write, from the file again
  // The read at 1000, the write at 200 and the second read at 100. The first read at 100 is absent
  // because bytes 100 to 107 came from the sector already held.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, f.path);
  EXPECT_EQ(seen[0].offset, 1000u);
  EXPECT_EQ(seen[0].size, 8u);
  EXPECT_EQ(seen[0].op, HostOp::Read);
  EXPECT_EQ(seen[1].offset, 200u);
  EXPECT_EQ(seen[1].op, HostOp::Write);
  EXPECT_EQ(seen[2].offset, 100u);
  EXPECT_EQ(seen[2].op, HostOp::Read);
  EXPECT_EQ(readFile(f.path), f.bytes);
}

}  // namespace
}  // namespace dk::fat
