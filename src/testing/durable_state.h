#pragma once
// What a power cut would leave of the host folders a program works in, as
// FaultyHostFiles keeps it for its crash model. The model is the strict one
// the system promises, nothing kinder:
//
// - a file's contents are durable as of its last fsync; a file never synced
//   holds what it held when the model first saw it, or nothing when it was
//   created since (its data may never have reached the disk);
// - a folder's names are durable as of its last fsync (of the folder
//   itself): a file created, renamed or unlinked since is as it was before.
//   A folder never synced holds the names it held when first seen.
//
// A power cut may also keep some of what was written since a file's last
// sync: the disk writes back in its own order. The model can keep the latest
// write (or truncation) of each file since its sync and drop the ones before
// it, the order that hurts a program relying on the order of its writes.
//
// A folder is first seen before any call that could change it is made (the
// wrapper tells the model the folder of every path it opens, renames or
// unlinks); every regular file in it is then taken as durable as it is.
// Files are known by an identity of the model's own, given when a file is
// first seen or created, so that an inode number the system hands out again
// is never taken for the file that had it before.
//
// Left out, as no command here depends on them: folders made since the model
// first saw their parent count as durable; links, hard or symbolic, are not
// followed (a hard-linked file comes back as two files); mode changes are
// durable with the file's contents.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace dk {

class DurableState {
 public:
  // The folder is seen from now on (nothing happens when it is already, or
  // when it is no folder).
  void see(const std::string& folder);
  // A file was just created (open made it): it holds nothing durable.
  void created(int fd);
  // A write of `bytes` at `offset`, or a truncation to `length`, went
  // through: the latest change to the file since its last sync.
  void wrote(int fd, uint64_t offset, std::string bytes);
  void truncated(int fd, uint64_t length);
  // fsync(fd) went through: a file's contents, or a folder's names, are durable.
  void synced(int fd, const std::string& path);
  // Rewrites every folder seen to what is durable in it: its names, each
  // with the durable contents of its file (and, with `keepLatest`, that
  // file's latest change since its sync made over them). Then forgets everything.
  void crash(bool keepLatest = false);
  // The folders seen, by path (for reports).
  size_t foldersSeen() const { return folders_.size(); }

 private:
  using Key = std::pair<uint64_t, uint64_t>;  // device, inode
  struct FileState {
    std::string bytes;
    uint32_t mode = 0644;
  };
  struct Change {
    bool truncation = false;
    uint64_t offset = 0;  // where the bytes go, or the length cut to
    std::string bytes;
  };
  struct FolderState {
    std::string path;
    std::map<std::string, int> names;  // name -> file identity
  };
  // The identity of the file the system calls `key`; one seen afresh gets
  // a new identity whose durable contents are what it holds now.
  int identityOf(const Key& key, const std::string& path);
  std::map<std::string, int> namesIn(const std::string& folder);

  int nextIdentity_ = 0;
  std::map<Key, int> identities_;   // the files live now
  std::map<int, FileState> files_;  // durable contents, by identity
  std::map<int, Change> latest_;    // the latest change since the last sync, by identity
  // The identity of the file open as `fd`, or -1 when the model never saw it.
  int identityOfFd(int fd) const;
  std::map<Key, FolderState> folders_;
};

}  // namespace dk
