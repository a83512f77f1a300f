#include "durable_state.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace dk {

namespace fs = std::filesystem;

namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::pair<uint64_t, uint64_t> keyOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

int DurableState::identityOf(const Key& key, const std::string& path) {
  if (auto it = identities_.find(key); it != identities_.end()) return it->second;
  const int id = nextIdentity_++;
  identities_[key] = id;
  struct stat st {};
  const uint32_t mode = ::stat(path.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_mode & 07777) : 0644;
  files_[id] = {contentsOf(path), mode};
  return id;
}

std::map<std::string, int> DurableState::namesIn(const std::string& folder) {
  std::map<std::string, int> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = it->path().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names[it->path().filename().string()] = identityOf(keyOf(st), path);
  }
  return names;
}

void DurableState::see(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || folders_.count(keyOf(st)) != 0) return;
  FolderState& f = folders_[keyOf(st)];
  f.path = folder;
  f.names = namesIn(folder);
}

void DurableState::created(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  const int id = nextIdentity_++;
  identities_[keyOf(st)] = id;  // an inode number handed out again is another file
  files_[id] = {"", static_cast<uint32_t>(st.st_mode & 07777)};
}

int DurableState::identityOfFd(int fd) const {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  auto it = identities_.find(keyOf(st));
  return it == identities_.end() ? -1 : it->second;
}

void DurableState::wrote(int fd, uint64_t offset, std::string bytes) {
  if (const int id = identityOfFd(fd); id >= 0) latest_[id] = {false, offset, std::move(bytes)};
}

void DurableState::truncated(int fd, uint64_t length) {
  if (const int id = identityOfFd(fd); id >= 0) latest_[id] = {true, length, ""};
}

void DurableState::synced(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    see(path);
    folders_[keyOf(st)].names = namesIn(path);
    return;
  }
  if (!S_ISREG(st.st_mode)) return;
  // Read through the descriptor: it may be open for writing only, or its name gone.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  auto it = identities_.find(keyOf(st));
  const int id = it != identities_.end() ? it->second : identityOf(keyOf(st), self);
  files_[id] = {contentsOf(self), static_cast<uint32_t>(st.st_mode & 07777)};
  latest_.erase(id);
}

void DurableState::crash(bool keepLatest) {
  if (keepLatest)
    for (const auto& [id, change] : latest_) {
      std::string& bytes = files_[id].bytes;
      if (change.truncation) {
        bytes.resize(static_cast<size_t>(change.offset));
        continue;
      }
      const size_t at = static_cast<size_t>(change.offset);
      if (bytes.size() < at + change.bytes.size()) bytes.resize(at + change.bytes.size(), '\0');
      bytes.replace(at, change.bytes.size(), change.bytes);
    }
  for (const auto& [key, folder] : folders_) {
    std::error_code ec;
    std::vector<fs::path> regular;
    for (fs::directory_iterator it(folder.path, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) regular.push_back(it->path());
    for (const fs::path& p : regular) fs::remove(p, ec);
    for (const auto& [name, id] : folder.names) {
      const FileState& file = files_[id];
      const std::string path = folder.path + "/" + name;
      std::ofstream(path, std::ios::binary | std::ios::trunc) << file.bytes;
      fs::permissions(path, static_cast<fs::perms>(file.mode), ec);
    }
  }
  identities_.clear();
  files_.clear();
  latest_.clear();
  folders_.clear();
}

}  // namespace dk
