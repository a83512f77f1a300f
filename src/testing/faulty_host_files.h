#pragma once
// A host file system for tests that wraps a real one and fails the calls a
// rule picks: any open, read, write, sync, truncate, stat, folder listing,
// lock, rename, unlink or folder creation, with the errno the rule gives (ENOSPC, EIO,
// ENOMEDIUM, ...), or a write cut short. The shipped file classes carry no
// hooks: a test hands them this object in place of realHostFiles().
//
// It can also model a power cut (see durable_state.h): once asked to, it
// keeps what each file and folder its calls reach held at its last sync,
// and crash() puts the real folders back to that.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "durable_state.h"
#include "platform/host_files.h"

namespace dk {

enum class HostOp { Open, Read, Write, Sync, Truncate, Chmod, Stat, Lock, Rename, Unlink, MakeFolders, List };
const char* hostOpName(HostOp op);

// One call, as the rule sees it before it is made.
struct HostCall {
  HostOp op = HostOp::Open;
  // The path named ("FROM -> TO" for a rename); for a descriptor, the path it was opened by.
  std::string path;
  int fd = -1;  // for a descriptor's calls
  uint64_t offset = 0, size = 0;
  int flags = 0;  // open flags, or the flock operation
};

// What the rule makes of a call.
struct HostFault {
  int error = 0;  // 0: the call is made as asked; else it fails with this errno, doing nothing
  // A write: the first half of its bytes is written and reported, and the
  // next write to that descriptor fails with ENOSPC, as a disk that fills up.
  bool shortWrite = false;

  static HostFault none() { return {}; }
  static HostFault fail(int err) { return {err, false}; }
  static HostFault shortened() { return {0, true}; }
  bool any() const { return error != 0 || shortWrite; }
};

// A rule that fails the first call of `op` (whose path contains `pathPart`)
// made after a rename went through: a failure after a safe rewrite's rename.
std::function<HostFault(const HostCall&)> failingAfterARename(HostOp op, int err,
                                                              const std::string& pathPart = "");

class FaultyHostFiles : public HostFiles {
 public:
  explicit FaultyHostFiles(HostFiles& inner = realHostFiles()) : inner_(inner) {}

  using Rule = std::function<HostFault(const HostCall&)>;
  // Asked before every call; an empty rule fails nothing.
  void setRule(Rule rule) { rule_ = std::move(rule); }
  // The nth call of `op` from now on (1: the next one) whose path contains
  // `pathPart` gets `fault`; with `andAfter` every later one too.
  void failNth(HostOp op, int n, HostFault fault, bool andAfter = false, const std::string& pathPart = "");
  // No more faults; counts, short writes pending and a crash are forgotten.
  void clear();
  // Runs before each call that the rule lets through: the seam where a test
  // pauses one program between two of its calls to let another one work.
  std::function<void(const HostCall&)> before;
  // Calls of `op` made or refused since the object was made or cleared.
  int count(HostOp op) const;

  // The crash model: from now on the object keeps what a power cut would
  // leave of every folder a call reaches (clear() keeps it on).
  void keepDurableState();
  // A power cut now: every folder reached is rewritten to what is durable in
  // it (what was written, created, renamed or unlinked since the last sync
  // of the file or folder is gone), and from then on every call fails with
  // EIO, the machine being off, until clear(). Requires: keepDurableState().
  // With `keepLatestWrite` the disk had written back each file's latest
  // write (or truncation) since its sync, and none of the ones before it.
  void crash(bool keepLatestWrite = false);
  bool crashed() const { return crashed_; }

  int open(const std::string& path, int flags, uint32_t mode, int& fd) override;
  void close(int fd) override;
  int pread(int fd, void* out, size_t size, uint64_t offset, size_t& got) override;
  int pwrite(int fd, const void* data, size_t size, int64_t offset, size_t& put) override;
  int fsync(int fd) override;
  int ftruncate(int fd, uint64_t length) override;
  int fchmod(int fd, uint32_t mode) override;
  int fstat(int fd, HostFileInfo& info) override;
  int deviceSize(int fd, uint64_t& size) override;
  int stat(const std::string& path, HostFileInfo& info, bool followLinks) override;
  int listFolder(const std::string& path, std::vector<HostFolderEntry>& entries) override;
  int flock(int fd, int operation) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  int makeFolders(const std::string& path) override;

 private:
  HostFault ask(const HostCall& call);
  HostCall onFd(HostOp op, int fd) const;
  // The crash model sees the folder `path` is in before a call may change it.
  void seeFolderOf(const std::string& path);

  HostFiles& inner_;
  // Calls may come from several threads at once (connections of the deep
  // index that read on threads of their own): the rule, the counts and the
  // descriptors' paths are kept under this lock; `before` runs outside it,
  // and the crash model is for one thread.
  mutable std::recursive_mutex lock_;  // a rule may ask for the counts
  Rule rule_;
  std::map<int, std::string> paths_;  // open descriptors and the paths they were opened by
  std::set<int> filled_;              // descriptors whose next write fails: a short write came before
  std::map<HostOp, int> counts_;
  std::unique_ptr<DurableState> durable_;  // the crash model, when kept
  bool crashed_ = false;
};

}  // namespace dk
