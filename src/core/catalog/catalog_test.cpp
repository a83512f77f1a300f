#include "catalog/catalog.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "faulty_host_files.h"
#include "platform/dos_files.h"
#include "test_machine.h"
#include "test_support.h"

namespace dk {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const CatalogRecord& r) { return std::string(r.bytes.data(), r.bytes.size()); }

CatalogRecord file(const std::string& name, const std::string& label) {
  return fileRecord(name, "COM", 1234, 0x0A25, 0x7800, label);
}

// A catalog on drive B of a temporary folder, without any screen.
struct CatalogFolder {
  TempDir dir;
  FaultyHostFiles host;
  DosFiles files{DriveMap::defaults(dir.path()), host};
  std::string path(const std::string& name = "DKEEPFIL.TST") const { return dir.path() + "/B/" + name; }
  void put(const std::string& bytes, const std::string& name = "DKEEPFIL.TST") const {
    fs::create_directories(dir.path() + "/B");
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::unique_ptr<Catalog> open(CatalogAccess access = CatalogAccess::Write,
                                CatalogUse use = CatalogUse::CreateIfMissing) {
    std::unique_ptr<Catalog> c;
    Status s = Catalog::open(files, 'B', "TST", use, access, c);
    EXPECT_TRUE(s.isOk()) << s.toString();
    return c;
  }
};

// Two diskettes: the file records of each followed by its volume-label record.
std::string twoDiskettes() {
  std::string bytes = bytesOf(headerRecord({2, 3, 5}));
  for (const CatalogRecord& r : {file("A", "ONE"), file("B", "ONE"), volumeLabelRecord(2, 2468, "ONE"),
                                 file("C", "TWO"), volumeLabelRecord(1, 1234, "TWO"), endRecord()})
    bytes += bytesOf(r);
  return bytes;
}

TEST(Catalog, AppendsTwoDiskettesBehindEachOther) {
  CatalogFolder f;
  auto c = f.open();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->counts(), (HeaderCounts{0, 0, 0}));
  ASSERT_TRUE(
      c->appendDiskette({file("A", "ONE"), file("B", "ONE")}, volumeLabelRecord(2, 2468, "ONE")).isOk());
  ASSERT_TRUE(c->appendDiskette({file("C", "TWO")}, volumeLabelRecord(1, 1234, "TWO")).isOk());
  EXPECT_EQ(c->counts(), (HeaderCounts{2, 3, 5}));
  EXPECT_EQ(slurp(f.path()), twoDiskettes());
}

// An empty file becomes a whole catalog of no entries, a header alone gets
// its end record, and anything else is left as it is; a write that fails
// leaves the file as it was, and close() then removes the file it made.
TEST(Catalog, WriteEmptyCatalogMakesAnEmptyFileWhole) {
  const std::string header = bytesOf(headerRecord({0, 0, 0})), end = bytesOf(endRecord());
  const struct {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty", "", header + end},
      {"a header alone", header, header + end},
      {"whole already", header + end, header + end},
      {"two diskettes", twoDiskettes(), twoDiskettes()},
      {"a header that counts entries", bytesOf(headerRecord({1, 2, 3})), bytesOf(headerRecord({1, 2, 3}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogFolder f;
    f.put(c.before);
    auto catalog = f.open();
    ASSERT_TRUE(catalog->writeEmptyCatalog().isOk());
    EXPECT_EQ(slurp(f.path()), c.after);
    catalog->close();
    EXPECT_EQ(slurp(f.path()), c.after);
  }
  for (const HostOp op : {HostOp::Write, HostOp::Sync}) {
    CatalogFolder f;
    auto catalog = f.open();  // made here
    f.host.failNth(op, 1, HostFault::fail(EIO), true, "DKEEPFIL.TST");
    EXPECT_FALSE(catalog->writeEmptyCatalog().isOk());
    EXPECT_EQ(slurp(f.path()), "");
    catalog->close();
    EXPECT_FALSE(fs::exists(f.path())) << "an empty file it made was left";
  }
  // Read access writes nothing.
  CatalogFolder f;
  f.put("");
  EXPECT_FALSE(f.open(CatalogAccess::Read, CatalogUse::MustExist)->writeEmptyCatalog().isOk());
  EXPECT_EQ(slurp(f.path()), "");
}

TEST(Catalog, RefusesADisketteThatWouldPassTheLimitAndWritesNothing) {
  CatalogFolder f;
  std::string bytes = bytesOf(headerRecord({1, kMaxTotalCount - 2, kMaxTotalCount - 1}));
  for (int i = 0; i < kMaxTotalCount - 2; ++i) bytes += bytesOf(file("F", "BIG"));
  bytes += bytesOf(volumeLabelRecord(kMaxTotalCount - 2, 0, "BIG")) + bytesOf(endRecord());
  f.put(bytes);
  auto c = f.open();
  Status s = c->appendDiskette({file("X", "MORE")}, volumeLabelRecord(1, 1234, "MORE"));
  EXPECT_EQ(s.code(), Status::Code::CatalogFull) << s.toString();
  EXPECT_EQ(slurp(f.path()), bytes);
  // One entry still fits: the limit is the last entry a catalog holds.
  EXPECT_TRUE(c->appendEntries({volumeLabelRecord(0, 0, "LAST")}).isOk());
  EXPECT_EQ(c->counts().totalCount, kMaxTotalCount);
}

// Headers that do not describe the file: nothing is appended, every old byte stays.
TEST(Catalog, RefusesToAppendWhereTheHeaderDoesNotDescribeTheFile) {
  const std::string entries = twoDiskettes().substr(87);
  const std::string crlf = [&] {
    std::string s = twoDiskettes(), out;
    for (char ch : s) {
      out += ch;
      if (ch == '\r') out += '\n';
    }
    return out;
  }();
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"header all NUL", std::string(87, '\0') + entries},
      {"header all blanks", std::string(87, ' ') + entries},
      {"header garbage", std::string(86, 'Z') + "\r" + entries},
      {"negative counts", bytesOf([] {
                            CatalogRecord r = headerRecord({0, 0, 0});
                            r.setRight(field::labelCount, "-1");
                            r.setRight(field::filenameCount, "-1");
                            r.setRight(field::totalCount, "-2");
                            return r;
                          }()) +
                              entries},
      {"counts that disagree", bytesOf(headerRecord({2, 3, 6})) + entries},
      {"counts beyond the file", bytesOf(headerRecord({2, 13, 15})) + entries},
      {"counts short of the records", bytesOf(headerRecord({1, 1, 2})) + entries.substr(0, size_t{87} * 5)},
      {"records no longer 87 bytes apart", crlf},
      {"an end record among the counted entries",
       bytesOf(headerRecord({2, 3, 5})) + entries.substr(0, 87) + bytesOf(endRecord()) + entries.substr(87)},
  };
  for (const Case& k : cases) {
    CatalogFolder f;
    f.put(k.bytes);
    auto c = f.open();
    ASSERT_TRUE(c) << k.what;
    EXPECT_EQ(c->checkAppendable().code(), Status::Code::CountsDisagree) << k.what;
    Status s = c->appendDiskette({file("X", "NEW")}, volumeLabelRecord(1, 1234, "NEW"));
    EXPECT_EQ(s.code(), Status::Code::CountsDisagree) << k.what;
    EXPECT_EQ(slurp(f.path()), k.bytes) << k.what;
  }
}

// An append checks again only what changed since the last check: what was
// found whole is kept, but never past a change that could break it.
TEST(Catalog, WhatWasCheckedIsKeptOnlyWhileTheCatalogIsUnchanged) {
  const CatalogRecord broken = [] {
    CatalogRecord r = file("BAD", "ONE");
    r.bytes[kRecordLength - 1] = 'x';  // no longer ends in a carriage return
    return r;
  }();
  struct Case {
    const char* what;
    std::function<void(Catalog&)> change;  // made after a good check and a good append
    bool appendable;
  } cases[] = {
      {"nothing changed", [](Catalog&) {}, true},
      {"an entry made whole again", [](Catalog& c) { ASSERT_TRUE(c.write(3, file("B", "ONE")).isOk()); },
       true},
      {"an entry broken through write", [&](Catalog& c) { ASSERT_TRUE(c.write(3, broken).isOk()); }, false},
      {"the header's counts made wrong",
       [](Catalog& c) {
         ASSERT_TRUE(c.writeHeader({3, 3, 7}).isOk());
       },
       false},
      {"the end record overwritten", [&](Catalog& c) { ASSERT_TRUE(c.write(9, file("Z", "TWO")).isOk()); },
       false},
      {"an append of a record that is no entry",
       [&](Catalog& c) { ASSERT_TRUE(c.appendEntries({broken}).isOk()); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CatalogFolder f;
    f.put(twoDiskettes());
    auto c = f.open();
    ASSERT_TRUE(c->checkAppendable().isOk());
    ASSERT_TRUE(c->appendDiskette({file("D", "THREE")}, volumeLabelRecord(1, 1234, "THREE")).isOk());
    ASSERT_TRUE(c->checkAppendable().isOk());
    ASSERT_TRUE(c->reloadCounts().isOk());
    k.change(*c);
    ASSERT_TRUE(c->reloadCounts().isOk());
    EXPECT_EQ(c->checkAppendable().isOk(), k.appendable);
    const std::string before = slurp(f.path());
    const Status s = c->appendDiskette({file("E", "FOUR")}, volumeLabelRecord(1, 1234, "FOUR"));
    EXPECT_EQ(s.isOk(), k.appendable) << s.toString();
    if (!k.appendable) {
      EXPECT_EQ(s.code(), Status::Code::CountsDisagree);
      EXPECT_EQ(slurp(f.path()), before);
    }
    // A catalog opened afresh checks everything and agrees.
    c.reset();
    auto again = f.open();
    EXPECT_EQ(again->checkAppendable().isOk(), k.appendable);
  }
}

TEST(Catalog, AppendsAfterLeftoversOfAnAppendThatWasStoppedBeforeItsHeader) {
  // The header counts one diskette; an append that was stopped had written its
  // records and end record behind it, and its first record over the old end.
  std::string committed = twoDiskettes().substr(0, size_t{87} * 4);  // header + diskette ONE
  std::string bytes = bytesOf(headerRecord({1, 2, 3})) + committed.substr(87) + bytesOf(file("C", "TWO")) +
                      bytesOf(volumeLabelRecord(1, 1234, "TWO")) + bytesOf(endRecord());
  CatalogFolder f;
  f.put(bytes);
  auto c = f.open();
  ASSERT_TRUE(c->checkAppendable().isOk());
  ASSERT_TRUE(c->appendDiskette({file("D", "THREE")}, volumeLabelRecord(1, 1234, "THREE")).isOk());
  CatalogRecord r;
  ASSERT_TRUE(c->read(5, r).isOk());
  EXPECT_EQ(bytesOf(r), bytesOf(file("D", "THREE")));
  ASSERT_TRUE(c->read(7, r).isOk());
  EXPECT_TRUE(r.isEndRecord());
  EXPECT_EQ(c->counts(), (HeaderCounts{2, 3, 5}));
}

// Every write and sync of an append fails in turn. What the result says is
// what happened: a failure leaves the file byte for byte as it was; an ok
// means every new entry is in the catalog (with a warning when the sync
// after the header failed). "Failed, but the file holds every new entry"
// is never the answer.
TEST(Catalog, AFailedAppendLeavesTheFileAsItWasOrReportsSuccess) {
  for (HostFault fault : {HostFault::fail(ENOSPC), HostFault::shortened(), HostFault::fail(ENOMEDIUM)}) {
    for (HostOp failOp : {HostOp::Write, HostOp::Sync}) {
      if (failOp == HostOp::Sync && fault.shortWrite) continue;  // only a write can be cut short
      for (int failAt = 1;; ++failAt) {
        CatalogFolder f;
        const std::string old = twoDiskettes();
        f.put(old);
        auto c = f.open();
        f.host.failNth(failOp, failAt, fault);
        Status s = c->appendDiskette({file("X", "NEW"), file("Y", "NEW")}, volumeLabelRecord(2, 1, "NEW"));
        const bool reached = f.host.count(failOp) >= failAt;
        f.host.clear();
        const std::string now = slurp(f.path());
        const std::string what = std::string(hostOpName(failOp)) + " errno " + std::to_string(fault.error) +
                                 (fault.shortWrite ? " (cut short)" : "") + " at " + std::to_string(failAt) +
                                 ": " + s.toString();
        c.reset();
        std::unique_ptr<Catalog> again;
        ASSERT_TRUE(
            Catalog::open(f.files, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Write, again).isOk());
        if (!s.isOk()) {
          EXPECT_EQ(now, old) << what;
        } else {
          EXPECT_EQ(again->counts(), (HeaderCounts{3, 5, 8})) << what;
          EXPECT_EQ(now.size(), old.size() + size_t{3} * 87) << what;
          EXPECT_EQ(s.hasWarning(), reached) << what << ": a fault passed in silence";
        }
        EXPECT_TRUE(again->checkAppendable().isOk()) << what;
        if (!reached) break;  // the fault came after the last write or sync
        ASSERT_LT(failAt, 20) << what;
      }
    }
  }
}

// Commands that rewrite records in place (mark, copy descriptions) rely on it.
TEST(Catalog, AWriteThatStopsPartWayOverARecordPutsTheOldRecordBack) {
  CatalogFolder f;
  const std::string old = twoDiskettes();
  f.put(old);
  auto c = f.open();
  CatalogRecord changed = file("B", "ONE");
  changed.setLeft(field::annotation, "UTa description of the file");
  for (bool persists : {false, true}) {
    f.host.failNth(HostOp::Write, 1, HostFault::shortened(), persists);
    const Status s = c->write(3, changed);
    EXPECT_EQ(s.fileError(), FileError::DiskFull);
    // Every write short: the put-back was cut short too, yet the half that
    // had reached the file was put back, and the record is whole.
    EXPECT_EQ(s.message().find("part written"), std::string::npos) << s.toString();
    f.host.clear();
    EXPECT_EQ(slurp(f.path()), old) << (persists ? "every write short" : "one write short");
  }
}

// A write cut short, after which the file cannot be read again: the old
// record cannot be put back, and the failure says that the record may be
// left part written. A later write, whose record's old bytes cannot be read,
// is not made: nothing is ever put back from bytes that were not read.
TEST(Catalog, ARecordWhoseOldBytesCannotBeReadIsNeverPutBack) {
  CatalogFolder f;
  const std::string old = twoDiskettes();
  f.put(old);
  auto c = f.open();
  CatalogRecord changed = file("B", "ONE");
  changed.setLeft(field::annotation, "UTa description of the file");
  bool cut = false;
  f.host.setRule([&cut](const HostCall& call) {
    if (call.op == HostOp::Write && !cut) {
      cut = true;
      return HostFault::shortened();
    }
    return call.op == HostOp::Read ? HostFault::fail(EIO) : HostFault::none();
  });
  const Status s = c->write(3, changed);
  EXPECT_EQ(s.fileError(), FileError::DiskFull);
  EXPECT_EQ(s.errnoValue(), ENOSPC);
  EXPECT_NE(s.message().find("record 3 may be left part written"), std::string::npos) << s.toString();
  f.host.clear();
  // What the program said is what the file holds: the first half of the new record.
  const std::string halfWritten = slurp(f.path());
  const size_t at = size_t{2} * kRecordLength;
  EXPECT_EQ(halfWritten.substr(at, kRecordLength / 2), bytesOf(changed).substr(0, kRecordLength / 2));
  EXPECT_EQ(halfWritten.substr(at + kRecordLength / 2), old.substr(at + kRecordLength / 2));

  // Record 2 cannot be read from the file any more: it is not written.
  const Status later = c->write(2, file("Z", "ONE"));
  EXPECT_FALSE(later.isOk());
  EXPECT_EQ(later.errnoValue(), EIO) << later.toString();
  EXPECT_EQ(slurp(f.path()), halfWritten);
}

TEST(Catalog, ReplaceAllReplacesTheWholeFileOrLeavesTheOldOne) {
  CatalogFolder f;
  const std::string old = twoDiskettes();
  f.put(old);
  auto c = f.open();
  std::vector<CatalogRecord> records = {headerRecord({1, 0, 1}), volumeLabelRecord(0, 0, "ONLY"),
                                        endRecord()};
  f.host.failNth(HostOp::Write, 1, HostFault::shortened(), true);
  Status s = c->replaceAll(records);
  EXPECT_EQ(s.code(), Status::Code::FileFailure);
  EXPECT_EQ(s.fileError(), FileError::DiskFull);
  EXPECT_EQ(slurp(f.path()), old);
  EXPECT_EQ(c->counts(), (HeaderCounts{2, 3, 5}));
  EXPECT_EQ(fs::directory_iterator(f.dir.path() + "/B")->path().filename(), "DKEEPFIL.TST");  // no side file

  f.host.clear();
  ASSERT_TRUE(c->replaceAll(records).isOk());
  EXPECT_EQ(fs::file_size(f.path()), 3u * 87);
  EXPECT_EQ(c->counts(), (HeaderCounts{1, 0, 1}));
  // The handle is still locked and usable after the file was renamed into place.
  ASSERT_TRUE(c->appendDiskette({file("Z", "MORE")}, volumeLabelRecord(1, 1234, "MORE")).isOk());
  EXPECT_EQ(c->counts(), (HeaderCounts{2, 1, 3}));
}

TEST(Catalog, ASecondProgramIsToldTheCatalogIsInUse) {
  CatalogFolder f;
  f.put(twoDiskettes());
  DosFiles other(DriveMap::defaults(f.dir.path()));  // its own descriptors, as another program has
  auto writer = f.open(CatalogAccess::Write);
  std::unique_ptr<Catalog> second;
  for (CatalogAccess access : {CatalogAccess::Write, CatalogAccess::Read}) {
    Status s = Catalog::open(other, 'B', "TST", CatalogUse::MustExist, access, second);
    EXPECT_EQ(s.code(), Status::Code::InUse) << s.toString();
    EXPECT_NE(s.message().find("DKEEPFIL.TST is in use by process " + std::to_string(::getpid())),
              std::string::npos)
        << s.message();
    EXPECT_FALSE(second);
  }
  writer.reset();
  // Readers share.
  auto reader = f.open(CatalogAccess::Read, CatalogUse::MustExist);
  EXPECT_TRUE(Catalog::open(other, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Read, second).isOk());
  EXPECT_EQ(Catalog::open(other, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Write, second).code(),
            Status::Code::InUse);
}

TEST(Catalog, ReadAccessNeverWritesAndMissingCatalogsAreNotFound) {
  CatalogFolder f;
  std::unique_ptr<Catalog> c;
  EXPECT_EQ(Catalog::open(f.files, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Read, c).code(),
            Status::Code::NotFound);
  EXPECT_EQ(Catalog::open(f.files, 'B', "A/B", CatalogUse::CreateIfMissing, CatalogAccess::Write, c).code(),
            Status::Code::NotFound);
  EXPECT_FALSE(fs::exists(f.dir.path() + "/B/DKEEPFIL.A"));
  f.put(twoDiskettes());
  c = f.open(CatalogAccess::Read, CatalogUse::MustExist);
  EXPECT_EQ(c->write(2, endRecord()).fileError(), FileError::WriteProtected);
  EXPECT_EQ(slurp(f.path()), twoDiskettes());
}

TEST(Catalog, ModeBitsThatForbidWritingAreObeyedByRootToo) {
  CatalogFolder f;
  f.put(twoDiskettes());
  fs::permissions(f.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::unique_ptr<Catalog> c;
  Status s = Catalog::open(f.files, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Write, c);
  EXPECT_EQ(s.fileError(), FileError::WriteProtected) << s.toString();
  EXPECT_TRUE(Catalog::open(f.files, 'B', "TST", CatalogUse::MustExist, CatalogAccess::Read, c).isOk());
  EXPECT_EQ(c->counts(), (HeaderCounts{2, 3, 5}));
}

// A link named like a catalog may lead to a file in the same folder, never out of it.
TEST(Catalog, LinksNeverLeadOutOfTheDriveFolder) {
  CatalogFolder f;
  fs::create_directories(f.dir.path() + "/B");
  const std::string outside = f.dir.path() + "/outside";
  std::ofstream(outside) << "precious";
  fs::create_symlink(outside, f.path());
  std::unique_ptr<Catalog> c;
  Status s = Catalog::open(f.files, 'B', "TST", CatalogUse::CreateIfMissing, CatalogAccess::Write, c);
  EXPECT_FALSE(s.isOk());
  EXPECT_EQ(slurp(outside), "precious");

  fs::remove(f.path());
  const std::string dangling = f.dir.path() + "/made-outside";
  fs::create_symlink(dangling, f.path());
  EXPECT_FALSE(
      Catalog::open(f.files, 'B', "TST", CatalogUse::CreateIfMissing, CatalogAccess::Write, c).isOk());
  EXPECT_FALSE(fs::exists(dangling));

  fs::remove(f.path());
  f.put(twoDiskettes(), "REAL.CAT");
  fs::create_symlink("REAL.CAT", f.path());
  c = f.open();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->counts(), (HeaderCounts{2, 3, 5}));
  ASSERT_TRUE(c->replaceAll({headerRecord({0, 0, 0}), endRecord()}).isOk());
  EXPECT_EQ(fs::file_size(f.path("REAL.CAT")), 2u * 87);  // the file the link names was replaced
  EXPECT_TRUE(fs::is_symlink(f.path()));
}

}  // namespace
}  // namespace dk

namespace dk {
namespace {

// A kill can stop an append before any of its writes or syncs. At each of
// those moments the file must open as a catalog whose header is the truth:
// it counts either the old entries or all the new ones, every counted entry
// is whole, and the next append can go on from there.
TEST(Catalog, AKillBeforeAnyWriteOrSyncOfAnAppendLeavesAConsistentCatalog) {
  for (const std::string& old : {std::string(), bytesOf(headerRecord({0, 0, 0})), twoDiskettes()}) {
    const bool fresh = old.size() <= 87;
    CatalogFolder f;
    f.put(old);
    std::vector<std::string> moments;
    f.host.setRule([&](const HostCall& call) {
      if (call.op == HostOp::Write || call.op == HostOp::Sync) moments.push_back(slurp(call.path));
      return HostFault::none();
    });
    auto c = f.open();
    const std::vector<CatalogRecord> files = {file("X", "NEW"), file("Y", "NEW"), file("Z", "NEW")};
    ASSERT_TRUE(c->appendDiskette(files, volumeLabelRecord(3, 1, "NEW")).isOk());
    f.host.clear();
    c.reset();
    moments.push_back(slurp(f.path()));
    const HeaderCounts before = fresh ? HeaderCounts{} : HeaderCounts{2, 3, 5};
    const HeaderCounts after = fresh ? HeaderCounts{1, 3, 4} : HeaderCounts{3, 6, 9};
    // Before each write and sync: a new file's header and end record (the
    // end record alone after a header), their sync, the records, their sync,
    // the first entry, the header, its sync; then the file as it ends.
    ASSERT_GE(moments.size(), fresh ? 8u : 6u);
    for (size_t k = 0; k < moments.size(); ++k) {
      SCOPED_TRACE("catalog of " + std::to_string(old.size() / 87) + " records, moment " + std::to_string(k));
      CatalogFolder probe;
      probe.put(moments[k]);
      auto seen = probe.open();
      ASSERT_TRUE(seen);
      ASSERT_TRUE(seen->checkAppendable().isOk());
      const HeaderCounts counts = seen->counts();
      ASSERT_TRUE(counts == before || counts == after) << counts.totalCount;
      EXPECT_EQ(moments[k].size() % 87, 0u);
      if (counts == before && !old.empty()) {
        EXPECT_EQ(moments[k].substr(0, old.size() - 87), old.substr(0, old.size() - 87));
      }
      // The next append goes on from the header's count.
      ASSERT_TRUE(seen->appendDiskette({file("W", "LATER")}, volumeLabelRecord(1, 1, "LATER")).isOk());
      CatalogRecord r;
      ASSERT_TRUE(seen->read(seen->counts().totalCount + 2, r).isOk());
      EXPECT_TRUE(r.isEndRecord());
      ASSERT_TRUE(seen->read(counts.totalCount + 2, r).isOk());
      EXPECT_EQ(bytesOf(r), bytesOf(file("W", "LATER")));
    }
  }
}

}  // namespace
}  // namespace dk
