#include "cli/tree_changes.h"

#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "cli/cli_text.h"
#include "deep_index/indexed_tree.h"

namespace dk {

namespace {

constexpr uint8_t kDirectory = 0x10;

bool isDirectory(const IndexedEntry& e) { return (e.attributes & kDirectory) != 0; }

// What pairs an entry with its other reading: its 8.3 path and whether it is a directory.
std::string pairingKey(const IndexedDiskette& d, size_t i) {
  return shortPathOf(d, i) + (isDirectory(d.entries[i]) ? "\\" : "");
}

// "15:05", or "15:05:02" where the minute alone does not tell `time` from `other`.
std::string clockText(uint16_t time, uint16_t other) {
  std::string text = clockTimeOfWord(time);
  if (time != other && clockTimeOfWord(other) == text && time != 0) {
    char seconds[8];
    std::snprintf(seconds, sizeof seconds, ":%02d", (time & 0x1F) * 2);
    text += seconds;
  }
  return text;
}

// The digests of a diskette's sectors: those it decoded to, or a raw image's own.
const std::optional<hashing::Digests>& sectorsOf(const IndexedDiskette& d) {
  return d.sectorDigests ? d.sectorDigests : d.imageDigests;
}

class Difference {
 public:
  void add(const char* name, const std::string& before, const std::string& now) {
    if (before == now) return;
    what_ += (what_.empty() ? "" : ", ") + std::string(name) + " " + (before.empty() ? "none" : before) +
             " -> " + (now.empty() ? "none" : now);
  }
  void add(const std::string& said) { what_ += (what_.empty() ? "" : ", ") + said; }
  std::string take() { return std::move(what_); }

 private:
  std::string what_;
};

// How the contents of a file read with hashes both times differ, into `diff`;
// whether it could not be read either time.
bool compareContents(const IndexedEntry& before, const IndexedEntry& now, Difference& diff) {
  if (isDirectory(now)) return false;
  if (before.digests && now.digests) {
    if (before.size == now.size && *before.digests != *now.digests)
      diff.add("contents", "sha1 " + before.digests->sha1Hex(), now.digests->sha1Hex());
    return false;
  }
  if (before.digests && !now.unreadable.empty()) {
    diff.add("cannot be read now (" + printableHostText(now.unreadable) + ")");
    return false;
  }
  if (!before.unreadable.empty() && now.digests) {
    diff.add("readable now (could not be read when catalogued: " + printableHostText(before.unreadable) +
             ")");
    return false;
  }
  return !before.unreadable.empty() && !now.unreadable.empty();
}

}  // namespace

TreeChanges compareTrees(const IndexedDiskette& catalogued, const IndexedDiskette& now) {
  TreeChanges changes;
  changes.contentsCompared = catalogued.hashed && now.hashed;
  // Each path's catalogued entries, taken from the back so that the first pairs first.
  std::map<std::string, std::vector<size_t>> byPath;
  for (size_t i = catalogued.entries.size(); i-- > 0;) byPath[pairingKey(catalogued, i)].push_back(i);
  std::vector<bool> taken(catalogued.entries.size(), false);
  for (size_t i = 0; i < now.entries.size(); ++i) {
    auto it = byPath.find(pairingKey(now, i));
    if (it == byPath.end() || it->second.empty()) {
      changes.added.push_back(i);
      continue;
    }
    const size_t b = it->second.back();
    it->second.pop_back();
    taken[b] = true;
    const IndexedEntry &was = catalogued.entries[b], &is = now.entries[i];
    Difference diff;
    diff.add("size", std::to_string(was.size), std::to_string(is.size));
    diff.add("date", isoDateOfWord(was.date), isoDateOfWord(is.date));
    diff.add("time", clockText(was.time, is.time), clockText(is.time, was.time));
    if (was.longName != is.longName)
      diff.add("long name", printableHostText(was.longName), printableHostText(is.longName));
    const bool unreadable = changes.contentsCompared && compareContents(was, is, diff);
    if (std::string what = diff.take(); !what.empty())
      changes.changed.push_back({b, i, std::move(what)});
    else if (unreadable)
      changes.stillUnreadable.push_back(i);
  }
  for (size_t b = 0; b < catalogued.entries.size(); ++b)
    if (!taken[b]) changes.removed.push_back(b);
  const std::optional<hashing::Digests>&was = sectorsOf(catalogued), &is = sectorsOf(now);
  if (changes.none() && changes.contentsCompared && was && is && *was != *is)
    changes.imageChange = "sha1 " + was->sha1Hex() + " -> " + is->sha1Hex();
  return changes;
}

std::string shownEntry(const IndexedDiskette& d, size_t i) {
  const IndexedEntry& e = d.entries[i];
  std::string path = longPathOf(d, i);
  if (e.depth == 0 && !path.empty()) path.erase(0, 1);  // the root's entries as the catalog names them
  return printableHostText(path) + (isDirectory(e) ? " (directory)" : "");
}

std::string entryFacts(const IndexedDiskette& d, size_t i) {
  const IndexedEntry& e = d.entries[i];
  std::string facts = counted(static_cast<long>(e.size), "byte", "bytes");
  const std::string date = isoDateOfWord(e.date), time = clockTimeOfWord(e.time);
  if (!date.empty()) facts += ", " + date;
  if (!time.empty()) facts += " " + time;
  return facts;
}

}  // namespace dk
