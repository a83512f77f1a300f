#pragma once
// The deep index of a catalog: one SQLite database beside DKEEPFIL.<ext>
// ("DKEEPFIL.<ext>.index.sqlite", a name no DOS listing shows) that holds
// each diskette's whole tree (every subdirectory, long names, true sizes,
// hidden and system files) and where the diskette was read from. The
// schema is in docs/deep-index.md.
//
// The catalog is the truth of which diskettes exist; the index adds their
// trees. A tree is paired with its catalog diskette by DisketteKey. Writers
// write the index before the catalog, so that whatever stops them leaves no
// diskette in the catalog without its tree: a tree whose key no catalog
// diskette has is an orphan, which readers never see and the next writer
// removes. A rewrite of the catalog that moves keys (an erase, an update)
// keeps both pairings in the index until the catalog is renamed into place:
// readers take the one that matches the catalog they read.
//
// Requires: the catalog's lock is held (shared to read, exclusive to
// write) for as long as the index is open; it covers both files.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deep_index/diskette_key.h"
#include "hashing/content_hash.h"
#include "platform/host_files.h"
#include "platform/status.h"
#include "text/name_pattern.h"

struct sqlite3;

namespace dk {

struct IndexedEntry {
  int32_t parent = -1;  // index in the diskette's entries of its directory; -1: the root
  uint16_t depth = 0;
  std::string name;      // "NAME.EXT", UTF-8
  std::string longName;  // UTF-8, "" when there is none
  uint32_t size = 0;
  uint16_t date = 0, time = 0;  // DOS date and time words
  uint8_t attributes = 0;
  // Where the diskette was read with its contents hashed: a file's digests
  // (exactly its size in bytes), or why its contents could not be read
  // ("its cluster chain loops at cluster 57"). A directory, and every entry
  // of a diskette read without hashes, has neither.
  std::optional<hashing::Digests> digests;
  std::string unreadable;
};

struct IndexedDiskette {
  std::string label;         // UTF-8, "" when none
  std::string sourcePath;    // the image file, the archive, or the device
  std::string sourceMember;  // the member inside an archive, or ""
  std::string form;          // "1.44M", "360K", "DMF", ... or "" when unknown
  std::optional<uint32_t> serial;
  uint64_t freeBytes = 0;
  bool bootable = false;
  std::string readAt;  // when it was read: ISO 8601, UTC
  std::string notes;   // what the tree walk noted, one per line
  // Whether the diskette was read with its contents hashed (its files'
  // digests are then in its entries).
  bool hashed = false;
  // Of the image as stored (for a packed image, the archive member's bytes),
  // and of the sector image an ImageDisk, TeleDisk or CopyQM image decodes
  // to; nullopt where not hashed, not readable whole, or (sectors) a raw image.
  std::optional<hashing::Digests> imageDigests;
  std::optional<hashing::Digests> sectorDigests;
  std::vector<IndexedEntry> entries;  // depth first, each directory's entries after it
};

// One entry that `find` found.
struct FoundEntry {
  size_t diskette = 0;   // its diskette's place among the keys given
  DisketteKey key;       // its diskette's key
  std::string path;      // 8.3 names from the root: "\SAVES\SLOT1.DAT"
  std::string longPath;  // long names from the root, the 8.3 name where there is none: "\My Saves\slot 1.dat"
  IndexedEntry entry;    // parent and depth as in its tree
};

// A digest given in part: 8 to 40 hex digits, lowercase. It matches a CRC32
// whose 8 digits it is, and an MD5 or SHA-1 it is the start of.
class DigestPrefix {
 public:
  // nullopt unless `hex` is 8 to 40 hex digits (either case).
  static std::optional<DigestPrefix> parse(std::string_view hex);
  const std::string& hex() const { return hex_; }
  bool matches(const hashing::Digests& d) const;

 private:
  explicit DigestPrefix(std::string hex) : hex_(std::move(hex)) {}
  std::string hex_;
};

// A diskette whose image's digests a DigestPrefix matched.
struct FoundImage {
  size_t diskette = 0;   // its place among the keys given
  bool sectors = false;  // the sector image it decodes to matched; else the image as stored
  hashing::Digests digests;
};

// One diskette of a catalog as a rewrite leaves it: its key afterwards, and
// where its tree comes from (the tree it had under `before`, or `tree`).
struct RewrittenDiskette {
  DisketteKey after;
  std::optional<DisketteKey> before;    // a diskette the catalog held: keep its tree
  std::optional<IndexedDiskette> tree;  // a new or re-read diskette: this tree
};

class DeepIndex {
 public:
  // The index's host path for the catalog at `catalogHostPath`.
  static std::string pathFor(const std::string& catalogHostPath);

  // Opens the index beside the catalog. Without it: with `create`, a new
  // empty one is made; otherwise the result is ok and `out` stays empty (a
  // catalog without an index works with its root entries alone). A file
  // that is not a deep index of this program, or of a newer schema, or
  // damaged: FileFailure naming it, nothing written to it.
  static Status open(HostFiles& host, const std::string& catalogHostPath, bool create,
                     std::unique_ptr<DeepIndex>& out);
  ~DeepIndex();
  DeepIndex(const DeepIndex&) = delete;
  DeepIndex& operator=(const DeepIndex&) = delete;

  const std::string& path() const { return path_; }

  // --- Writing (the catalog held exclusively) ---------------------------
  // Brings the index in step with the catalog whose diskettes are `keys`:
  // a rewrite left unfinished is finished when the catalog is the rewritten
  // one and dropped otherwise; orphans are removed. Every writer calls it
  // first.
  Status settle(const std::vector<DisketteKey>& keys);
  // Adds the trees of diskettes about to be appended, under the keys they
  // will have once they are in the catalog. One transaction.
  Status addTrees(const std::vector<std::pair<DisketteKey, IndexedDiskette>>& trees);
  // The same for keys and trees given apart: trees[i] under keys[i] (as
  // many as both hold).
  Status addTrees(std::span<const DisketteKey> keys, std::span<const IndexedDiskette> trees);
  // Before a rewrite of the catalog: records the pairing the rewritten
  // catalog will have, beside the present one. One transaction.
  Status prepareRewrite(const std::vector<RewrittenDiskette>& after);
  // After the rewritten catalog is in place: its pairing becomes the only
  // one and the trees it left out are removed (settle does the same later
  // if this is never called).
  Status finishRewrite();

  // --- Reading (the catalog held, shared or exclusively) ----------------
  // The tree of each of `keys` (the catalog's diskettes in order), or
  // nullopt for a diskette the index holds no tree of. With `entries` false,
  // each diskette without its entries (for a reader of the diskettes alone).
  Status trees(const std::vector<DisketteKey>& keys, std::vector<std::optional<IndexedDiskette>>& out,
               bool entries = true);
  // The trees, with their entries, of the keys `wanted` picks (one flag a
  // key); the others stay nullopt. A command that needs few trees of many
  // reads only those.
  Status trees(const std::vector<DisketteKey>& keys, const std::vector<bool>& wanted,
               std::vector<std::optional<IndexedDiskette>>& out);
  // Whether the index holds a tree of each of `keys`, without reading them.
  Status hasTrees(const std::vector<DisketteKey>& keys, std::vector<bool>& out);
  // The volume serial number of each of `keys`' trees, without reading
  // their entries: nullopt for a diskette the index holds no tree of, or
  // whose boot sector had none.
  Status serials(const std::vector<DisketteKey>& keys, std::vector<std::optional<uint32_t>>& out);
  // Every entry, at any depth, of the trees of `keys` (as trees() takes
  // them: a tree no key pairs with is never searched) whose long or 8.3 name
  // `pattern` matches; in the order of `keys`, each tree's in tree order.
  // A name without `*` or `?` is looked up by its rarest trigrams, or in
  // the indexes on short names (exact_name_lookup.h), a pattern with a
  // literal run of three characters or more in the trigram index of names,
  // any other pattern reads every entry; NamePattern has the last word on
  // each. A large index is searched in parts at once (below).
  Status find(const std::vector<DisketteKey>& keys, const NamePattern& pattern, std::vector<FoundEntry>& out);
  // The same, the entries cut into `parts` ranges of ids, each searched on
  // a read connection and a thread of its own, their hits joined in id
  // order: the same hits in the same order, and the same failure as the
  // search in one part would tell (the failure of the first part that
  // failed). 0: as many parts as pay for the index (an index of many
  // entries is cut into one part a core, up to kMostFindParts; a small one,
  // and every exact name, is searched in one). Requires: `host` allows
  // calls from several threads at once when `parts` is not 1.
  Status find(const std::vector<DisketteKey>& keys, const NamePattern& pattern, std::vector<FoundEntry>& out,
              unsigned parts);
  static constexpr unsigned kMostFindParts = 8;
  // The files of the trees of `keys` (as find takes them) whose digests
  // `digest` matches, in the same order, each with its digests; and the
  // diskettes whose image (as stored, or its sectors) it matches. A SHA-1 is
  // looked up in the index on it; an MD5 or CRC32 reads every hashed entry.
  Status findDigest(const std::vector<DisketteKey>& keys, const DigestPrefix& digest,
                    std::vector<FoundEntry>& files, std::vector<FoundImage>& images);
  // Whether the tree of each of `keys` was read with its contents hashed
  // (false for none, and for every tree of a file of schema 1).
  Status hashedTrees(const std::vector<DisketteKey>& keys, std::vector<bool>& out);

 private:
  DeepIndex(HostFiles& host, std::string path, sqlite3* db);
  // `what` begins the message of a failure: "cannot write the deep index PATH: ...".
  Status exec(const char* sql, const char* what = "cannot write");
  Status failure(const std::string& what);
  Status transaction(const std::function<Status()>& body);
  // The entries of the diskette row `id` have the ids firstEntryId(id) +
  // their place in the tree, so that a tree is one range of the table.
  static constexpr int64_t kEntriesPerTree = int64_t{1} << 20;
  static constexpr int64_t firstEntryId(int64_t diskette) { return diskette * kEntriesPerTree; }

  // Removes the trees `condition` (SQL over diskettes) picks, with their entries.
  Status drop(const char* condition);
  Status dropTrees(const std::vector<int64_t>& ids);
  // A rewrite's pairing dropped, or made the only one (when one waits).
  Status dropRewrite();
  Status promoteRewrite();
  // The trees `keys` leave without a diskette: none pairs with them, or a newer one holds their key.
  Status orphans(const std::vector<DisketteKey>& keys, std::vector<int64_t>& out);
  // Brings a file of an older schema to this one, inside the transaction of its first write.
  Status upgradeSchema();
  Status findIn(const std::vector<DisketteKey>& keys, const NamePattern& pattern, unsigned parts,
                std::vector<FoundEntry>& out);
  // One range of ids of a find, searched on a connection (find's own, or a
  // part's); in deep_index_find.cpp.
  struct FindPart;
  // Runs `search`: in one part on this connection, or cut into ranges of
  // ids (`asked` as find takes it), their hits joined in id order.
  Status findParts(unsigned asked, const FindPart& search, std::vector<FoundEntry>& out);
  // `failure` for the connection `db`, which may be a part's.
  static Status failureOf(HostFiles& host, const std::string& path, sqlite3* db, const std::string& what);
  Status insertTree(const DisketteKey& key, const IndexedDiskette& tree, int64_t& id);
  // addTrees' one transaction for `count` trees: treeOf(i) under keyOf(i).
  Status addTreesAt(size_t count, const std::function<const DisketteKey&(size_t)>& keyOf,
                    const std::function<const IndexedDiskette&(size_t)>& treeOf);
  // The trees of `keys`, of those `wanted` picks where it is given.
  Status readTrees(const std::vector<DisketteKey>& keys, const std::vector<bool>* wanted,
                   std::vector<std::optional<IndexedDiskette>>& out, bool entries);
  // The pairing in force for a catalog whose digest is `digest`: "" (the
  // present one) or "next_" (a rewrite's, once its catalog is in place).
  Status pairingFor(uint64_t digest, std::string& prefix);
  // The row of the tree each key pairs with, 0 for none.
  Status treeIds(const std::vector<DisketteKey>& keys, std::vector<int64_t>& out);

  HostFiles& host_;
  std::string path_;
  sqlite3* db_ = nullptr;
  // The statements that add a tree, prepared once for every tree this
  // connection adds (finalized after the connection's close, which waits for them).
  struct Inserts;
  std::unique_ptr<Inserts> inserts_;
  int64_t version_ = 0;  // the file's schema version, as opened
  // A new file opened to be written: its schema goes in with the first
  // transaction's change (one commit and its syncs, not two); until then it
  // reads as an index without trees.
  bool schemaPending_ = false;
};

}  // namespace dk
