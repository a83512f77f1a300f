// Two programs writing one catalog, each with its own descriptors: one is
// paused between opening the catalog and taking its lock (the wrapping host
// runs the other program at that moment), and nothing either of them
// reported as catalogued may be lost.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "catalog/catalog.h"
#include "catalog_invariants.h"
#include "faulty_host_files.h"
#include "platform/dos_files.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const CatalogRecord& r) { return std::string(r.bytes.data(), r.bytes.size()); }

std::vector<CatalogRecord> diskette(const std::string& label) {
  return {fileRecord("F" + label, "COM", 1234, 0x0A25, 0x7800, label), volumeLabelRecord(1, 1234, label)};
}

struct TwoPrograms {
  TempDir dir;
  FaultyHostFiles pausedHost;                                   // the first program's host
  DosFiles paused{DriveMap::defaults(dir.path()), pausedHost};  // its descriptors
  DosFiles other{DriveMap::defaults(dir.path())};               // the second program's

  std::string path() const { return dir.path() + "/B/DKEEPFIL.TST"; }
  void put(const std::vector<CatalogRecord>& entries) const {
    fs::create_directories(dir.path() + "/B");
    HeaderCounts c;
    for (const CatalogRecord& e : entries) ++(e.isVolumeLabelRecord() ? c.labelCount : c.filenameCount);
    c.totalCount = static_cast<int16_t>(entries.size());
    std::string bytes = bytesOf(headerRecord(c));
    for (const CatalogRecord& e : entries) bytes += bytesOf(e);
    std::ofstream(path(), std::ios::binary) << bytes + bytesOf(endRecord());
  }
  // Runs `meanwhile` once, when the first program is about to take its lock.
  void pauseBeforeTheLock(std::function<void()> meanwhile) {
    auto done = std::make_shared<bool>(false);
    pausedHost.before = [done, meanwhile = std::move(meanwhile)](const HostCall& call) {
      if (call.op != HostOp::Lock || *done) return;
      *done = true;
      meanwhile();
    };
  }
  // The labels of the diskettes the catalog holds, in record order; fails on a broken invariant.
  std::vector<std::string> labels() const {
    const CatalogCheck c = checkCatalog(slurp(path()), CatalogShape{.diskettes = true});
    EXPECT_EQ(c.problem, "");
    std::vector<std::string> out;
    for (const std::string& e : c.entries) {
      CatalogRecord r;
      e.copy(r.bytes.data(), kRecordLength);
      if (r.isVolumeLabelRecord()) out.push_back(trimRight(r.text(field::volumeLabel)));
    }
    return out;
  }
};

Status appendWith(DosFiles& files, const std::string& label) {
  std::unique_ptr<Catalog> c;
  Status s = Catalog::open(files, 'B', "TST", CatalogUse::CreateIfMissing, CatalogAccess::Write, c);
  if (!s.isOk()) return s;
  return c->appendEntries(diskette(label));
}

// The first program opened the catalog, then the second appended a diskette
// before the first one's lock was held: the first appends behind it.
TEST(TwoWriters, AnAppendAfterAWaitForTheLockKeepsWhatTheOtherProgramAdded) {
  TwoPrograms t;
  t.put(diskette("OLD"));
  t.pauseBeforeTheLock([&] { ASSERT_TRUE(appendWith(t.other, "SECOND").isOk()); });
  const Status s = appendWith(t.paused, "FIRST");
  ASSERT_TRUE(s.isOk()) << s.toString();
  EXPECT_EQ(t.labels(), (std::vector<std::string>{"OLD", "SECOND", "FIRST"}));
}

// The same with a whole rewrite (erase, conversion, concatenation): it is
// made from what the file holds under the lock.
TEST(TwoWriters, ARewriteAfterAWaitForTheLockStartsFromWhatTheOtherProgramAdded) {
  TwoPrograms t;
  t.put(diskette("OLD"));
  t.pauseBeforeTheLock([&] { ASSERT_TRUE(appendWith(t.other, "SECOND").isOk()); });
  std::unique_ptr<Catalog> c;
  ASSERT_TRUE(Catalog::open(t.paused, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Write, c).isOk());
  std::vector<CatalogRecord> all;
  for (int n = 1; n <= c->counts().totalCount + 2; ++n) {
    CatalogRecord r;
    ASSERT_TRUE(c->read(n, r).isOk());
    all.push_back(r);
  }
  ASSERT_TRUE(c->replaceAll(all).isOk());
  c.reset();
  EXPECT_EQ(t.labels(), (std::vector<std::string>{"OLD", "SECOND"}));
}

// The first program opened the catalog; before its lock was held the second
// renamed a new file over it (a safe rewrite). The first locks the file the
// name stands for now, not the old one nobody will read again.
TEST(TwoWriters, ALockTakenAfterAnotherProgramRenamedANewFileInIsTakenOnTheNewFile) {
  TwoPrograms t;
  t.put(diskette("OLD"));
  t.pauseBeforeTheLock([&] {
    std::unique_ptr<Catalog> c;
    ASSERT_TRUE(Catalog::open(t.other, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Write, c).isOk());
    std::vector<CatalogRecord> rewritten = {headerRecord({2, 2, 4})};
    for (const std::string label : {"OLD", "NEW"})
      for (const CatalogRecord& r : diskette(label)) rewritten.push_back(r);
    rewritten.push_back(endRecord());
    ASSERT_TRUE(c->replaceAll(rewritten).isOk());
  });
  std::unique_ptr<Catalog> c;
  ASSERT_TRUE(Catalog::open(t.paused, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Write, c).isOk());
  EXPECT_EQ(c->counts(), (HeaderCounts{2, 2, 4}));
  ASSERT_TRUE(c->appendEntries(diskette("FIRST")).isOk());
  EXPECT_EQ(c->counts(), (HeaderCounts{3, 3, 6}));
  c.reset();
  EXPECT_EQ(t.labels(), (std::vector<std::string>{"OLD", "NEW", "FIRST"}));
}

// A catalog opened for reading while its file was read only, then opened
// again for writing: the copy moves to a writable descriptor and the shared
// lock stays held all the while (another program cannot take the catalog).
TEST(TwoWriters, MovingToAWritableDescriptorKeepsTheLock) {
  TwoPrograms t;
  t.put(diskette("OLD"));
  fs::permissions(t.path(), fs::perms::owner_read);
  auto reading = t.paused.openRecordFile('B', "DKEEPFIL.TST", false, FileLock::Shared);
  ASSERT_TRUE(reading.status.isOk()) << reading.status.toString();
  ASSERT_FALSE(reading.file->writable());
  fs::permissions(t.path(), fs::perms::owner_read | fs::perms::owner_write);
  auto writing = t.paused.openRecordFile('B', "DKEEPFIL.TST", false);
  ASSERT_TRUE(writing.status.isOk()) << writing.status.toString();
  EXPECT_TRUE(writing.file->writable());
  const int otherFd = ::open(t.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(otherFd, 0);
  EXPECT_NE(::flock(otherFd, LOCK_EX | LOCK_NB), 0) << "the lock was dropped with the old descriptor";
  ::close(otherFd);
}

}  // namespace
}  // namespace dk
