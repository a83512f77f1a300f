#include "deep_index/indexed_tree.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "text/cp437.h"
#include "text/text.h"

namespace dk {

namespace {

template <typename NameOf>
std::string pathOf(const IndexedDiskette& d, size_t i, NameOf nameOf) {
  std::vector<size_t> chain;
  for (int32_t at = static_cast<int32_t>(i);
       at >= 0 && static_cast<size_t>(at) < d.entries.size() && chain.size() <= d.entries.size();
       at = d.entries[static_cast<size_t>(at)].parent)
    chain.push_back(static_cast<size_t>(at));
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += '\\';
    out += nameOf(d.entries[*it]);
  }
  return out;
}

}  // namespace

std::string shortPathOf(const IndexedDiskette& d, size_t i) {
  return pathOf(d, i, [](const IndexedEntry& e) -> const std::string& { return e.name; });
}

std::string longPathOf(const IndexedDiskette& d, size_t i) {
  return pathOf(d, i, [](const IndexedEntry& e) -> const std::string& {
    return e.longName.empty() ? e.name : e.longName;
  });
}

std::string isoDateOfWord(uint16_t date) {
  if (date == 0) return "";
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", 1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F);
  return out;
}

std::string clockTimeOfWord(uint16_t time) {
  if (time == 0) return "";
  char out[8];
  std::snprintf(out, sizeof out, "%02d:%02d", (time >> 11) & 0x1F, (time >> 5) & 0x3F);
  return out;
}

std::string timeOfReading() {
  // The text of the last second asked for: a scan reads many diskettes a second.
  thread_local std::time_t last = -1;
  thread_local std::string text;
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  if (now != last) {
    std::tm utc{};
    gmtime_r(&now, &utc);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &utc);
    text = out;
    last = now;
  }
  return text;
}

namespace {

// The working folder, asked once (a system call each diskette was a tenth
// of a scan): the program never changes it. Null when it cannot be told.
const std::filesystem::path* workingFolder() {
  static const std::optional<std::filesystem::path> folder = []() -> std::optional<std::filesystem::path> {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::current_path(ec);
    if (ec) return std::nullopt;
    return p;
  }();
  return folder ? &*folder : nullptr;
}

// Whether `path` (absolute) has no empty, "." or ".." step, as most have:
// then it is its own normal form.
bool plainlyNormal(std::string_view path) {
  for (size_t at = 0; at < path.size(); ++at) {
    if (path[at] != '/') continue;
    const std::string_view next = path.substr(at + 1, path.find('/', at + 1) - (at + 1));
    if (next.empty() ? at + 1 < path.size() || at == 0 : next == "." || next == "..") return false;
  }
  return true;
}

// `path` made absolute against the working folder, without "." or ".."
// steps; as it is when it is empty or the folder cannot be told.
std::string absoluteSource(const std::string& path) {
  if (path.empty()) return path;
  std::string joined;
  if (path.front() == '/') {
    joined = path;
  } else if (const std::filesystem::path* folder = workingFolder()) {
    joined = folder->string() + "/" + path;
  } else {
    return path;
  }
  return plainlyNormal(joined) ? joined : std::filesystem::path(joined).lexically_normal().string();
}

}  // namespace

void addContents(IndexedDiskette& d, const std::vector<fat::FileContent>& contents,
                 const fat::ImageHashes& image) {
  d.hashed = true;
  d.imageDigests = image.stored;
  d.sectorDigests = image.sectors;
  for (size_t i = 0; i < d.entries.size() && i < contents.size(); ++i) {
    IndexedEntry& e = d.entries[i];
    const fat::FileContent& c = contents[i];
    e.digests = c.digests;
    e.unreadable.clear();
    if (c.unreadable()) {
      e.unreadable = fat::contentBreakText(c.broken);
      if (c.cluster != 0) e.unreadable += " at cluster " + std::to_string(c.cluster);
    }
  }
}

size_t unreadableFiles(const IndexedDiskette& d) {
  size_t n = 0;
  for (const IndexedEntry& e : d.entries) n += e.unreadable.empty() ? 0 : 1;
  return n;
}

IndexedDiskette indexedDiskette(const fat::Volume& volume, const fat::DirectoryTree& tree,
                                const DisketteSource& source, std::string_view label, std::string readAt) {
  IndexedDiskette d;
  d.label = utf8FromCp437(trimRight(label));
  // Where it was read from, as a path that still says so from anywhere.
  d.sourcePath = absoluteSource(source.path);
  d.sourceMember = source.member;
  const fat::DisketteFacts facts = fat::disketteFacts(volume);
  d.form = facts.form;
  d.serial = facts.serial;
  d.bootable = facts.bootable;
  d.freeBytes = tree.freeBytes.value_or(0);
  d.readAt = std::move(readAt);
  for (const fat::TreeNote& n : tree.notes) {
    if (!d.notes.empty()) d.notes += '\n';
    d.notes += n.directory < 0 ? std::string("the root")
                               : utf8FromCp437(tree.shortPath(static_cast<size_t>(n.directory)));
    d.notes += ": ";
    d.notes += fat::treeNoteText(n.kind);
    if (n.cluster != 0) d.notes += " (cluster " + std::to_string(n.cluster) + ")";
  }
  d.entries.reserve(tree.entries.size());
  for (const fat::TreeEntry& t : tree.entries) {
    IndexedEntry e;
    e.parent = t.parent;
    e.depth = t.depth;
    e.name = utf8FromCp437(fat::shortNameText(t.name));
    e.longName = t.longName;
    e.size = t.size;
    e.date = t.date;
    e.time = t.time;
    e.attributes = t.attributes;
    d.entries.push_back(std::move(e));
  }
  return d;
}

}  // namespace dk
