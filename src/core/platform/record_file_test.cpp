#include "platform/record_file.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "faulty_host_files.h"
#include "platform/dos_files.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {
namespace {

RecordBytes recordOf(char c) {
  RecordBytes r;
  r.fill(c);
  r[kRecordLength - 1] = '\r';
  return r;
}

// Every record the handle reads, one after another.
std::string copyOf(const RecordFile& f) {
  std::string copy;
  for (int n = 1; n <= f.recordCount(); ++n) {
    RecordBytes r;
    EXPECT_TRUE(f.read(n, r).isOk());
    copy.append(r.data(), kRecordLength);
  }
  return copy;
}

// A run of records written at once that fails (at once or part of the way):
// the result names the failure with its errno, and the copy shows exactly
// what reached the file.
TEST(RecordFile, AFailedWriteRunLeavesTheCopyEqualToTheFile) {
  constexpr int kRun = 4;
  std::string run;
  for (int i = 0; i < kRun; ++i) run.append(recordOf(static_cast<char>('a' + i)).data(), kRecordLength);
  struct Case {
    HostFault fault;
    FileError error;
    int errnoValue;
  } cases[] = {{HostFault::fail(ENOSPC), FileError::DiskFull, ENOSPC},
               {HostFault::shortened(), FileError::DiskFull, ENOSPC},
               {HostFault::fail(EIO), FileError::DeviceIo, EIO},
               {HostFault::fail(ENOMEDIUM), FileError::NotReady, ENOMEDIUM}};
  for (const Case& c : cases) {
    SCOPED_TRACE("errno " + std::to_string(c.fault.error) + (c.fault.shortWrite ? " cut short" : ""));
    TempDir dir;
    FaultyHostFiles host;
    DosFiles files(DriveMap::defaults(dir.path()), host);
    auto f = files.openRecordFile('B', "DKEEPFIL.RUN", true).file;
    ASSERT_TRUE(f);
    ASSERT_TRUE(f->write(1, recordOf('h')).isOk());
    host.failNth(HostOp::Write, 1, c.fault);
    const Status s = f->writeRun(3, run);
    host.clear();
    EXPECT_EQ(s.fileError(), c.error) << s.toString();
    EXPECT_EQ(s.errnoValue(), c.errnoValue) << s.toString();
    const std::string disk = slurp(dir.path() + "/B/DKEEPFIL.RUN");
    EXPECT_EQ(copyOf(*f).substr(0, disk.size()), disk);
    EXPECT_EQ(f->byteLength(), disk.size());
  }
}

}  // namespace
}  // namespace dk
