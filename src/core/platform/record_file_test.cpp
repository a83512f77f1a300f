#include "platform/record_file.h"

#include <gtest/gtest.h>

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

// A run of records written at once leaves the file, the copy and the result
// exactly as writing them one by one does, whichever record a fault hits.
TEST(RecordFile, AWriteRunIsWhatWritingEachRecordDoes) {
  constexpr int kRun = 4;
  std::string run;
  for (int i = 0; i < kRun; ++i) run.append(recordOf(static_cast<char>('a' + i)).data(), kRecordLength);
  for (InjectedFault fault :
       {InjectedFault::None, InjectedFault::ShortWrite, InjectedFault::DiskFull, InjectedFault::NotReady}) {
    for (int faultAt = 1; faultAt <= kRun; ++faultAt) {
      SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at record " +
                   std::to_string(faultAt));
      std::string file[2];
      FileError result[2];
      std::string copy[2];
      for (int way = 0; way < 2; ++way) {
        TempDir dir;
        DosFiles files(DriveMap::defaults(dir.path()));
        auto f = files.openRecordFile('B', "DKEEPFIL.RUN", true).file;
        ASSERT_TRUE(f);
        ASSERT_EQ(f->write(1, recordOf('h')), FileError::None);
        int asked = 0;
        files.setFaultHook([&](FileOp op, const std::string&) {
          return op == FileOp::Write && ++asked == faultAt ? fault : InjectedFault::None;
        });
        if (way == 0) {
          result[0] = f->writeRun(3, run);
        } else {
          result[1] = FileError::None;
          for (int i = 0; i < kRun && result[1] == FileError::None; ++i) {
            RecordBytes r;
            run.copy(r.data(), kRecordLength, static_cast<size_t>(i) * kRecordLength);
            result[1] = f->write(3 + i, r);
          }
        }
        files.setFaultHook(nullptr);
        EXPECT_EQ(asked, fault == InjectedFault::None ? kRun : faultAt);
        file[way] = slurp(dir.path() + "/B/DKEEPFIL.RUN");
        for (int n = 1; n <= f->recordCount(); ++n) {
          RecordBytes r;
          ASSERT_EQ(f->read(n, r), FileError::None);
          copy[way].append(r.data(), kRecordLength);
        }
      }
      EXPECT_EQ(result[0], result[1]);
      EXPECT_EQ(file[0], file[1]);
      EXPECT_EQ(copy[0], copy[1]) << "the copy shows what the file holds";
      if (fault == InjectedFault::None) break;
    }
  }
}

}  // namespace
}  // namespace dk
