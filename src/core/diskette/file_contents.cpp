/*
 * Hashes files by walking each cluster chain through the in-memory FAT first and reading data
 * afterwards, so a file with a broken chain costs no data reads. The walk yields runs of adjacent
 * clusters, which are then streamed through one shared buffer into one shared hasher. A break at
 * either stage records its kind and a cluster number and leaves the digests empty. For a whole
 * tree a single reader serves the files in entry order, so earlier files use up the common budget
 * first.
 */
#include "diskette/file_contents.h"

#include <algorithm>

namespace dk::fat {

const char* contentBreakText(ContentBreak kind) {
  switch (kind) {
    case ContentBreak::None:
      return "read whole";
    case ContentBreak::ChainLoops:
      return "its cluster chain loops";
    case ContentBreak::ChainLeavesDisk:
      return "its cluster chain leaves the disk";
    case ContentBreak::ChainMeetsFree:
      return "its cluster chain meets a free cluster";
    case ContentBreak::ChainMeetsBad:
      return "its cluster chain meets a bad cluster";
    case ContentBreak::ChainTooShort:
      return "its cluster chain ends before its size";
    case ContentBreak::ReadError:
      return "its clusters cannot be read";
    case ContentBreak::OverBudget:
      return "the diskette's files together are too large to read: not read";
  }
  return "?";
}

namespace {

constexpr size_t kChunkBytes = size_t{64} * 1024;

// Reads the files of one diskette: the buffer, the clusters each file has
// passed and the budget are shared by all of them.
class ContentReader {
 public:
  ContentReader(Medium& medium, const FatTable& fat)
      : medium_(medium),
        fat_(fat),
        seen_(static_cast<size_t>(fat.clusterCount()) + 2, 0),
        budget_(4 * static_cast<uint64_t>(fat.clusterCount())),
        buffer_(kChunkBytes) {}

  FileContent read(uint32_t first, uint32_t size) {
    FileContent out;
    if (size == 0) {
      out.digests = hashing::hashBytes({});
      return out;
    }
    // A new stamp makes the marks of earlier files stale without clearing the vector. Counting
    // starts at 1, so the initial zeros never look like a visit by the first file.
    ++stamp_;
    if (!chain(first, size, out)) return out;
    if (!contents(size, out)) return out;
    out.digests = hasher_.finish();
    return out;
  }

 private:
  struct Run {
    uint32_t first = 0, count = 0;
  };

  static bool broke(FileContent& out, ContentBreak kind, uint32_t cluster) {
    out.broken = kind;
    out.cluster = cluster;
    return false;
  }

  // Follows the chain from `first` for as many clusters as `size` needs,
  // into runs_ of consecutive clusters. False where it breaks.
  bool chain(uint32_t first, uint32_t size, FileContent& out) {
    runs_.clear();
    // Rounds up: with 1024-byte clusters, 1025 bytes need 2 clusters.
    const uint64_t need = (static_cast<uint64_t>(size) + fat_.clusterBytes() - 1) / fat_.clusterBytes();
    if (first == 0) return broke(out, ContentBreak::ChainTooShort, 0);
    if (!fat_.inside(first)) return broke(out, ContentBreak::ChainLeavesDisk, first);
    uint32_t c = first;
    for (uint64_t k = 1;; ++k) {
      if (seen_[c] == stamp_) return broke(out, ContentBreak::ChainLoops, c);
      if (budget_ == 0) return broke(out, ContentBreak::OverBudget, first);
      // Charged per cluster walked, so a chain that breaks later has still used its share.
      --budget_;
      seen_[c] = stamp_;
      // Adjacent clusters merge so they can be read in large pieces: the chain 5, 6, 7, 10 becomes
      // the runs {5, 3} and {10, 1}.
      if (!runs_.empty() && runs_.back().first + runs_.back().count == c) {
        ++runs_.back().count;
      } else {
        runs_.push_back({c, 1});
      }
      if (k == need) return true;  // what the FAT says after the last cluster does not matter
      // Stays 0 when the FAT holds no entry for c, and the break then reports cluster 0.
      uint32_t next = 0;
      switch (fat_.follow(c, next)) {
        case FatNext::Cluster:
          c = next;
          break;
        case FatNext::End:
          return broke(out, ContentBreak::ChainTooShort, c);
        case FatNext::Free:
          return broke(out, ContentBreak::ChainMeetsFree, c);
        case FatNext::Bad:
          return broke(out, ContentBreak::ChainMeetsBad, c);
        case FatNext::Outside:
          return broke(out, ContentBreak::ChainLeavesDisk, next);
      }
    }
  }

  // Streams exactly `size` bytes of runs_ into the hasher, a chunk at a time.
  bool contents(uint32_t size, FileContent& out) {
    uint64_t left = size;
    const uint64_t clusterBytes = fat_.clusterBytes();
    for (const Run& run : runs_) {
      const uint64_t start = fat_.clusterOffset(run.first);
      // The last run is cut to the file's size: 2500 bytes in three 1024-byte clusters read 2500,
      // not 3072.
      const uint64_t length = std::min<uint64_t>(left, run.count * clusterBytes);
      for (uint64_t at = 0; at < length;) {
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, length - at));
        const std::span<uint8_t> chunk(buffer_.data(), piece);
        if (!insideMedium(start + at, piece, medium_.size()) || !medium_.read(start + at, chunk).isOk()) {
          // The hasher is shared, so bytes left in it would spoil the next file's digests.
          hasher_.finish();  // drops what was fed
          return broke(out, ContentBreak::ReadError, failingCluster(run.first, at, piece));
        }
        hasher_.update(chunk);
        at += piece;
      }
      left -= length;
    }
    return true;
  }

  // The first cluster of the chunk at `at` bytes into the run from `first`
  // that cannot be read, cluster by cluster.
  uint32_t failingCluster(uint32_t first, uint64_t at, size_t piece) {
    const uint64_t clusterBytes = fat_.clusterBytes();
    // Chunks and clusters need not line up, so each step reads the overlap of the two. That
    // overlap is at most one chunk and fits the buffer. With 1024-byte clusters, a chunk at 65,536
    // in a run from cluster 5 starts its search at cluster 69.
    for (uint64_t k = at / clusterBytes; k * clusterBytes < at + piece; ++k) {
      const auto cluster = static_cast<uint32_t>(first + k);
      const uint64_t from = std::max(at, k * clusterBytes);
      const uint64_t to = std::min<uint64_t>(at + piece, (k + 1) * clusterBytes);
      const std::span<uint8_t> part(buffer_.data(), static_cast<size_t>(to - from));
      const uint64_t offset = fat_.clusterOffset(first) + from;
      if (!insideMedium(offset, part.size(), medium_.size()) || !medium_.read(offset, part).isOk())
        return cluster;
    }
    // Reached when each part reads well on its own after the whole chunk failed; the chunk's first
    // cluster is then named.
    return static_cast<uint32_t>(first + at / clusterBytes);
  }

  Medium& medium_;
  const FatTable& fat_;
  std::vector<uint32_t> seen_;  // per cluster: the stamp of the last file whose chain passed it
  uint32_t stamp_ = 0;
  uint64_t budget_;  // clusters the files may still pass, all together
  std::vector<Run> runs_;
  std::vector<uint8_t> buffer_;
  hashing::ContentHasher hasher_;
};

}  // namespace

// Each call builds its own reader, so the budget starts afresh and is not shared between calls.
FileContent hashFileContent(Medium& medium, const FatTable& fat, uint32_t firstCluster, uint32_t size) {
  ContentReader reader(medium, fat);
  return reader.read(firstCluster, size);
}

std::vector<FileContent> hashTreeFiles(Medium& medium, const Volume& volume, const DirectoryTree& tree,
                                       const FatTable* fat) {
  std::vector<FileContent> out(tree.entries.size());
  // The reader keeps a reference to this table, so it must be declared before the reader, to be
  // destroyed after it, and must not be replaced once the reader exists.
  std::optional<FatTable> ownFat;
  bool fatTried = fat != nullptr;
  std::optional<ContentReader> reader;
  if (fat) reader.emplace(medium, *fat);
  for (size_t i = 0; i < tree.entries.size(); ++i) {
    const TreeEntry& e = tree.entries[i];
    if (e.isDirectory()) continue;
    if (e.size == 0) {
      out[i].digests = hashing::hashBytes({});
      continue;
    }
    if (!fatTried) {
      // Set before the attempt, so a failed FAT read is not repeated for each file; the remaining
      // non-empty files are then marked ReadError below.
      fatTried = true;
      ownFat = FatTable::read(volume.geometry, [&](uint64_t offset, std::span<uint8_t> bytes) {
        return insideMedium(offset, bytes.size(), medium.size()) && medium.read(offset, bytes).isOk();
      });
      if (ownFat) reader.emplace(medium, *ownFat);
    }
    if (!reader) {
      out[i].broken = ContentBreak::ReadError;
      continue;
    }
    out[i] = reader->read(e.cluster, e.size);
  }
  return out;
}

}  // namespace dk::fat
