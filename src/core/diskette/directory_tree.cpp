/*
 * Walks a FAT volume from its root slots down through each subdirectory's cluster chain and
 * collects the entries in a flat list, where a parent index ties each entry to its directory. Slot
 * scanning and chain following call each other, so a subdirectory is read in full before the scan
 * of its parent goes on. They share a table of which directory holds which cluster, which stops
 * loops and cross-links. Trouble becomes a note and ends only the directory concerned, except that
 * the entry limit ends the whole walk. Paths are rebuilt later from the parent indexes.
 */
#include "diskette/directory_tree.h"

#include <algorithm>

#include "diskette/fat_layout.h"
#include "diskette/long_name.h"
#include "diskette/root_directory.h"

namespace dk::fat {

bool TreeEntry::isDirectory() const { return (attributes & attr::kDirectory) != 0; }

const char* treeNoteText(TreeNoteKind kind) {
  switch (kind) {
    case TreeNoteKind::ChainLoops:
      return "its cluster chain loops";
    case TreeNoteKind::ChainLeavesDisk:
      return "its cluster chain leaves the disk";
    case TreeNoteKind::ChainMeetsFree:
      return "its cluster chain meets a free cluster";
    case TreeNoteKind::ChainMeetsBad:
      return "its cluster chain meets a bad cluster";
    case TreeNoteKind::ReachedTwice:
      return "its clusters belong to another directory: read once";
    case TreeNoteKind::TooDeep:
      return "it lies too deep: not read";
    case TreeNoteKind::TooManyEntries:
      return "too many entries: the rest is not read";
    case TreeNoteKind::ReadError:
      return "it cannot be read";
    case TreeNoteKind::FatUnreadable:
      return "the FAT cannot be read: free space and subdirectories unknown";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// Blanks are cut from the right end of each part only, so one inside a name stays: "READ ME TXT"
// gives "READ ME.TXT".
std::string shortNameText(const std::array<uint8_t, 11>& name) {
  std::string out;
  size_t base = 8;
  while (base > 0 && name[base - 1] == ' ') --base;
  size_t ext = 3;
  while (ext > 0 && name[8 + ext - 1] == ' ') --ext;
  out.append(reinterpret_cast<const char*>(name.data()), base);
  if (ext > 0) {
    out.push_back('.');
    out.append(reinterpret_cast<const char*>(name.data() + 8), ext);
  }
  return out;
}

std::string DirectoryTree::shortPath(size_t index) const {
  return joinedPath(index, [](const TreeEntry& e) { return shortNameText(e.name); });
}

std::string DirectoryTree::longPath(size_t index,
                                    const std::function<std::string(const TreeEntry&)>& shortName) const {
  return joinedPath(index,
                    [&](const TreeEntry& e) { return e.longName.empty() ? shortName(e) : e.longName; });
}

std::string DirectoryTree::joinedPath(size_t index,
                                      const std::function<std::string(const TreeEntry&)>& nameOf) const {
  std::vector<size_t> chain;
  // Climbs from the entry to the root, so the names come out last first and are joined in reverse
  // below. The bound on the chain's length ends the climb even if parent indexes formed a ring.
  // `index` must be that of an existing entry.
  for (int32_t at = static_cast<int32_t>(index); at >= 0 && chain.size() <= entries.size();
       at = entries[static_cast<size_t>(at)].parent) {
    chain.push_back(static_cast<size_t>(at));
  }
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out.push_back('\\');
    out += nameOf(entries[*it]);
  }
  return out;
}

namespace {

bool isDotEntry(const uint8_t* e) {
  static constexpr uint8_t kDot[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  static constexpr uint8_t kDotDot[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  return std::equal(kDot, kDot + 11, e) || std::equal(kDotDot, kDotDot + 11, e);
}

// One walk over one volume. It keeps references to the geometry, the reader and the tree, so all
// three must outlive it.
class TreeWalker {
 public:
  TreeWalker(const Volume& volume, const ReadAt& read, const TreeLimits& limits, const FatTable* fat,
             DirectoryTree& tree)
      : g_(volume.geometry), read_(read), limits_(limits), tree_(tree), fat_(fat) {}

  void walkRoot(std::span<const uint8_t> root) {
    if (limits_.freeSpace) {
      if (loadFat()) {
        countFree();
      } else {
        note(TreeNoteKind::FatUnreadable, -1, 0);
      }
    }
    LongNameAssembler names;
    slots(root.data(), root.size() / dirent::kBytes, -1, 0, names);
  }

 private:
  // Feeds `count` slots of the directory `dir` (-1: the root). False when
  // its end marker came: the directory holds nothing more.
  bool slots(const uint8_t* data, size_t count, int32_t dir, uint16_t depth, LongNameAssembler& names) {
    for (size_t i = 0; i < count; ++i) {
      // Tested for each slot, because the limit may have been reached inside a subdirectory read
      // by the previous turn; every level above then stops too, and the note is made once.
      if (full_) return false;
      const uint8_t* e = data + i * dirent::kBytes;
      switch (slotKind(e)) {
        case SlotKind::End:
          // Long-name slots belong to the entry right after them. Any other slot drops the pieces
          // gathered so far, or they would go to the wrong file.
          names.reset();
          return false;
        case SlotKind::Deleted:
        case SlotKind::Label:
          names.reset();
          continue;
        case SlotKind::LongName:
          names.addSlot(e);
          continue;
        case SlotKind::Entry:
          break;
      }
      // "." and ".." point back to this directory and its parent; following them would add a false
      // ReachedTwice note to each subdirectory.
      if (isDotEntry(e + dirent::kName)) {
        names.reset();
        continue;
      }
      if (tree_.entries.size() >= limits_.maxEntries) {
        note(TreeNoteKind::TooManyEntries, dir, 0);
        full_ = true;
        return false;
      }
      TreeEntry t;
      t.parent = dir;
      t.depth = depth;
      std::copy(e + dirent::kName, e + dirent::kName + 11, t.name.begin());
      if (t.name[0] == dirent::kE5Stand) t.name[0] = dirent::kDeleted;
      t.longName = names.takeFor(e);
      t.attributes = e[dirent::kAttr];
      t.time = get16(e + dirent::kTime);
      t.date = get16(e + dirent::kDate);
      t.cluster = get16(e + dirent::kCluster);
      t.size = get32(e + dirent::kSize);
      // Asked before the move below, after which `t` should no longer be read. From there on the
      // entry is known by its index, as the recursion adds entries and may move the vector's
      // storage.
      const bool isDir = t.isDirectory();
      tree_.entries.push_back(std::move(t));
      if (isDir) {
        tree_.hasSubdirectories = true;
        const auto index = static_cast<int32_t>(tree_.entries.size() - 1);
        // With maxDepth 32, a directory listed at depth 31 is still read and its entries get depth
        // 32; a directory among those is listed but not read.
        if (depth + 1u > limits_.maxDepth) {
          note(TreeNoteKind::TooDeep, index, 0);
        } else {
          directory(index, static_cast<uint16_t>(depth + 1));
        }
      }
    }
    return true;
  }

  // Reads the subdirectory of entry `index` cluster by cluster.
  void directory(int32_t index, uint16_t depth) {
    if (!loadFat()) {
      note(TreeNoteKind::ReadError, index, 0);
      return;
    }
    uint32_t cluster = tree_.entries[static_cast<size_t>(index)].cluster;
    // Must come before owner_ is indexed, as the number comes straight from the disk.
    if (!fat_->inside(cluster)) {
      note(TreeNoteKind::ChainLeavesDisk, index, cluster);
      return;
    }
    if (owner_[cluster] != 0) {
      note(TreeNoteKind::ReachedTwice, index, cluster);
      return;
    }
    const int32_t me = index + 1;
    const size_t clusterBytes = fat_->clusterBytes();
    std::vector<uint8_t> buffer(clusterBytes);
    // Kept across the whole chain, so a long name whose slots run over a cluster's end is still
    // put together.
    LongNameAssembler names;
    for (;;) {
      // Marked before its slots are scanned, so a directory further down that points back here is
      // found to be taken.
      owner_[cluster] = me;
      if (!read_(fat_->clusterOffset(cluster), buffer)) {
        note(TreeNoteKind::ReadError, index, cluster);
        return;
      }
      // False means the end marker or the entry limit; either way the rest of the chain is not
      // followed.
      if (!slots(buffer.data(), clusterBytes / dirent::kBytes, index, depth, names)) return;
      uint32_t next = 0;
      switch (fat_->follow(cluster, next)) {
        case FatNext::End:
          return;
        case FatNext::Free:
          note(TreeNoteKind::ChainMeetsFree, index, cluster);
          return;
        case FatNext::Bad:
          note(TreeNoteKind::ChainMeetsBad, index, cluster);
          return;
        case FatNext::Outside:
          note(TreeNoteKind::ChainLeavesDisk, index, next);
          return;
        case FatNext::Cluster:
          break;
      }
      if (owner_[next] != 0) {
        // For the directory at index 3, `me` is 4. A next cluster marked 4 is its own, so the
        // chain loops; one marked 2 belongs to the directory at index 1.
        note(owner_[next] == me ? TreeNoteKind::ChainLoops : TreeNoteKind::ReachedTwice, index, next);
        return;
      }
      cluster = next;
    }
  }

  // Reads the first FAT once, when the first subdirectory needs it (unless given).
  bool loadFat() {
    // A failed read is remembered too: later subdirectories get their note without the medium
    // being tried again.
    if (fatTried_) return fat_ != nullptr;
    fatTried_ = true;
    if (!fat_) {
      ownFat_ = FatTable::read(g_, read_);
      if (ownFat_) fat_ = &*ownFat_;
    }
    // Needed for a FAT given by the caller as well. Cluster numbers start at 2, so the table has
    // two more places than there are clusters and is indexed by the number itself.
    if (fat_) owner_.assign(static_cast<size_t>(g_.clusterCount) + 2, 0);
    return fat_ != nullptr;
  }

  // Call only after loadFat() has returned true.
  void countFree() { tree_.freeBytes = fat_->freeClusters() * fat_->clusterBytes(); }

  void note(TreeNoteKind kind, int32_t dir, uint32_t cluster) { tree_.notes.push_back({kind, dir, cluster}); }

  const Geometry& g_;
  const ReadAt& read_;
  TreeLimits limits_;
  DirectoryTree& tree_;
  const FatTable* fat_;  // the caller's, or ownFat_ once read
  // fat_ may point into this member, so a copy of the walker would point into the original.
  std::optional<FatTable> ownFat_;
  std::vector<int32_t> owner_;  // per cluster: 1 + the index of the directory whose chain holds it, or 0
  bool fatTried_ = false;
  bool full_ = false;
};

}  // namespace

DisketteFacts disketteFacts(const Volume& volume) {
  DisketteFacts f;
  const std::vector<uint8_t>& b = volume.bootSector;
  const Geometry& g = volume.geometry;
  // Covers the fixed offsets read below; a shorter boot sector leaves the serial unset and
  // bootable false.
  if (b.size() >= kBootSectorBytes) {
    if (g.hasParameterBlock && b[bpb::kSignature] == bpb::kExtendedSignature)
      f.serial = get32(&b[bpb::kSerial]);
    f.bootable = b[bpb::kBootSignature] == 0x55 && b[bpb::kBootSignature + 1] == 0xAA;
  }
  struct Form {
    uint32_t sectors;
    const char* name;
  };
  static constexpr Form kForms[] = {{320, "160K"},   {360, "180K"},  {640, "320K"},
                                    {720, "360K"},   {1440, "720K"}, {2400, "1.2M"},
                                    {2880, "1.44M"}, {3360, "DMF"},  {5760, "2.88M"}};
  // The table counts 512-byte sectors, so other sector sizes go to the general form below.
  if (g.bytesPerSector == 512) {
    for (const Form& k : kForms)
      if (k.sectors == g.totalSectors) f.form = k.name;
  }
  if (f.form.empty()) {
    // 1000 sectors of 512 bytes on a FAT12 volume give "FAT12 500K". The product is taken in 64
    // bits so it cannot overflow, and the division rounds down.
    f.form = std::string(g.fat16 ? "FAT16 " : "FAT12 ") +
             std::to_string(static_cast<uint64_t>(g.totalSectors) * g.bytesPerSector / 1024) + "K";
  }
  return f;
}

DirectoryTree readDirectoryTree(const Volume& volume, const ReadAt& read, const TreeLimits& limits,
                                const FatTable* fat) {
  DirectoryTree tree;
  TreeWalker walker(volume, read, limits, fat, tree);
  walker.walkRoot(volume.root);
  return tree;
}

}  // namespace dk::fat
