/*
 * Writes the report for --content: notes on catalogs that were not fully hashed, then groups of
 * equal files, then groups of equal diskettes. Both kinds of group are made the same way: one pass
 * over the diskettes puts each hashed item into a Groups under its size and SHA-1, and a second
 * pass prints the groups with two or more members. Members are kept as positions in the input, and
 * names, labels and paths are looked up only when a line is written.
 */
#include <map>
#include <set>
#include <utility>

#include "cli/cli_text.h"
#include "cli/dupes_groups.h"
#include "deep_index/indexed_tree.h"
#include "text/text.h"

namespace dk {

namespace {

// The FAT attribute bit that marks a subdirectory.
constexpr uint8_t kDirectory = 0x10;

std::string labelText(std::string_view label) {
  const std::string t = trimRight(label);
  return t.empty() ? "(no label)" : utf8FromCp437(t);
}

// The gate for all grouping below: the code after it reads tree and labelRecord without checking
// them again.
bool hashed(const DupesDiskette& d) { return d.labelRecord && d.tree && d.tree->hashed; }

// The digests of a diskette's sectors: those it decoded to, or a raw image's own.
const std::optional<hashing::Digests>& sectorsOf(const IndexedDiskette& d) {
  // Decoded sectors come first because the digest of a TeleDisk file, for example, covers its
  // container and would never match a raw image of the same diskette. Both choices are members of
  // d, so the reference is good only as long as d is.
  return d.sectorDigests ? d.sectorDigests : d.imageDigests;
}

// The bytes two copies share: their size and SHA-1.
using Contents = std::pair<uint64_t, std::array<uint8_t, 20>>;

// Groups in the order their first member comes in the catalogs.
template <typename Member>
class Groups {
 public:
  // A key goes into order_ only when its group is new, so each key is there once and at() in
  // forEach always finds it.
  void add(const Contents& key, Member m) {
    auto [it, added] = groups_.try_emplace(key);
    if (added) order_.push_back(key);
    it->second.push_back(std::move(m));
  }
  // Calls each for the groups with at least two members and returns how many there were, so that
  // the caller can write "none" for 0.
  template <typename Each>
  size_t forEach(Each each) const {
    size_t shown = 0;
    for (const Contents& key : order_) {
      const std::vector<Member>& members = groups_.at(key);
      if (members.size() < 2) continue;
      each(key, members);
      ++shown;
    }
    return shown;
  }

 private:
  // The map finds a group by its contents but sorts by size and digest; order_ keeps the order of
  // first appearance for the output.
  std::map<Contents, std::vector<Member>> groups_;
  std::vector<Contents> order_;
};

// A line for each catalog whose diskettes were not all read with their contents hashed.
std::string unhashedCatalogs(const DupesCatalogs& in) {
  std::vector<size_t> all(in.shown.size(), 0), read(in.shown.size(), 0);
  for (const DupesDiskette& d : in.diskettes) {
    // Files at a catalog's end without a label record belong to no counted diskette.
    if (!d.labelRecord) continue;
    ++all[d.catalog];
    if (hashed(d)) ++read[d.catalog];
  }
  std::string out;
  for (size_t c = 0; c < in.shown.size(); ++c) {
    // Tested first, so that 0 hashed of 3 gives this line and not "3 of 3"; a catalog with all its
    // diskettes hashed gives no line.
    if (read[c] == 0)
      out += "no diskette of " + in.shown[c] + " was read with --hash: scan it with --hash\n";
    else if (read[c] < all[c])
      out += in.shown[c] + ": " + std::to_string(all[c] - read[c]) + " of " +
             counted(static_cast<long>(all[c]), "diskette", "diskettes") +
             " not read with --hash, their files not compared\n";
  }
  return out;
}

std::string sameFiles(const DupesCatalogs& in) {
  // A file is named by two positions: its diskette in the input and its entry in that diskette's
  // tree.
  struct Place {
    size_t diskette = 0, entry = 0;
  };
  Groups<Place> groups;
  for (size_t d = 0; d < in.diskettes.size(); ++d) {
    if (!hashed(in.diskettes[d])) continue;
    const std::vector<IndexedEntry>& entries = in.diskettes[d].tree->entries;
    for (size_t i = 0; i < entries.size(); ++i) {
      const IndexedEntry& e = entries[i];
      // Empty files all have the same contents, so they would form one large group that says
      // nothing.
      if ((e.attributes & kDirectory) != 0 || !e.digests || e.digests->size == 0) continue;
      groups.add({e.digests->size, e.digests->sha1}, {d, i});
    }
  }
  std::string out = "Files with the same contents (size and SHA-1 equal) in more than one place:\n";
  const size_t shown = groups.forEach([&](const Contents& key, const std::vector<Place>& places) {
    // Places and diskettes are counted apart: two equal files on one diskette are 2 places on 1
    // diskette, and still a group.
    std::set<size_t> diskettes;
    for (const Place& p : places) diskettes.insert(p.diskette);
    out += counted(static_cast<long>(key.first), "byte", "bytes") + ", sha1 " +
           hashing::lowerHex(key.second) + ", in " + std::to_string(places.size()) + " places on " +
           counted(static_cast<long>(diskettes.size()), "diskette", "diskettes") + "\n";
    for (const Place& p : places) {
      const DupesDiskette& d = in.diskettes[p.diskette];
      out += "    " + in.shown[d.catalog] + "  " + labelText(d.label()) + "  " +
             printableHostText(longPathOf(*d.tree, p.entry)) + "\n";
    }
  });
  if (shown == 0) out += "    none\n";
  return out;
}

std::string sameImages(const DupesCatalogs& in) {
  Groups<size_t> groups;
  for (size_t d = 0; d < in.diskettes.size(); ++d) {
    if (!hashed(in.diskettes[d])) continue;
    // A diskette whose tree has neither digest joins no group.
    if (const std::optional<hashing::Digests>& sectors = sectorsOf(*in.diskettes[d].tree))
      groups.add({sectors->size, sectors->sha1}, d);
  }
  std::string out = "Diskettes with the same sectors (byte-identical images):\n";
  const size_t shown = groups.forEach([&](const Contents& key, const std::vector<size_t>& diskettes) {
    // Every member is compared with the first. Equal sectors do not make equal files: a raw image
    // and its TeleDisk twin share a group, but their image digests differ and this turns false.
    bool sameFiles = true;  // the image files themselves, byte for byte
    for (size_t d : diskettes)
      sameFiles = sameFiles &&
                  in.diskettes[d].tree->imageDigests == in.diskettes[diskettes.front()].tree->imageDigests;
    out += counted(static_cast<long>(key.first), "byte", "bytes") + ", sha1 " +
           hashing::lowerHex(key.second) + ", on " + std::to_string(diskettes.size()) + " diskettes" +
           (sameFiles ? ", the image files the same too" : "") + "\n";
    for (size_t at : diskettes) {
      const DupesDiskette& d = in.diskettes[at];
      const IndexedDiskette& t = *d.tree;
      std::string source = printableHostText(t.sourcePath);
      // An image held inside another file is written as path:member.
      if (!t.sourceMember.empty()) source += ":" + printableHostText(t.sourceMember);
      out += "    " + in.shown[d.catalog] + "  " + labelText(d.label()) + "  record " +
             std::to_string(d.labelRecord->number) + "  " + source +
             (t.sectorDigests ? " (sectors decoded from the image)" : " (raw image)") + "\n";
    }
  });
  if (shown == 0) out += "    none\n";
  return out;
}

}  // namespace

std::string contentCopies(const DupesCatalogs& in) {
  // The blank line after the notes is written only when there are notes.
  std::string notes = unhashedCatalogs(in);
  return (notes.empty() ? "" : notes + "\n") + sameFiles(in) + "\n" + sameImages(in);
}

}  // namespace dk
