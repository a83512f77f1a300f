#include "deep_index/deep_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "deep_index/host_vfs.h"
#include "deep_index/sqlite_statement.h"

namespace dk {

namespace {

// "DKEI" in the database header: what tells our index from any other SQLite file.
constexpr int kApplicationId = 0x444B4549;
constexpr int kSchemaVersion = 4;

constexpr const char* kSchema = R"sql(
CREATE TABLE diskettes(
  id INTEGER PRIMARY KEY,
  fingerprint INTEGER, occurrence INTEGER,
  next_fingerprint INTEGER, next_occurrence INTEGER,
  label TEXT NOT NULL, source_path TEXT NOT NULL, source_member TEXT NOT NULL,
  form TEXT NOT NULL, serial INTEGER, free_bytes INTEGER NOT NULL, bootable INTEGER NOT NULL,
  read_at TEXT NOT NULL, notes TEXT NOT NULL,
  hashed INTEGER NOT NULL DEFAULT 0,
  image_size INTEGER, image_crc32 INTEGER, image_md5 BLOB, image_sha1 BLOB,
  sectors_size INTEGER, sectors_crc32 INTEGER, sectors_md5 BLOB, sectors_sha1 BLOB);
CREATE UNIQUE INDEX diskettes_key ON diskettes(fingerprint, occurrence);
CREATE TABLE entries(
  id INTEGER PRIMARY KEY, diskette INTEGER NOT NULL, seq INTEGER NOT NULL, parent INTEGER,
  depth INTEGER NOT NULL, name TEXT NOT NULL, long_name TEXT, size INTEGER NOT NULL,
  date INTEGER NOT NULL, time INTEGER NOT NULL, attributes INTEGER NOT NULL,
  crc32 INTEGER, md5 BLOB, sha1 BLOB, unreadable TEXT);
CREATE INDEX entries_sha1 ON entries(sha1) WHERE sha1 IS NOT NULL;
CREATE INDEX entries_short_name ON entries(name COLLATE NOCASE) WHERE instr(name || '.', '.') <= 3;
CREATE INDEX entries_short_long_name ON entries(long_name COLLATE NOCASE) WHERE length(long_name) <= 2;
CREATE VIRTUAL TABLE entries_text USING fts5(name, long_name, content='entries', content_rowid='id',
  tokenize='trigram', detail='none', columnsize=0);
CREATE TRIGGER entries_text_delete AFTER DELETE ON entries BEGIN
  INSERT INTO entries_text(entries_text, rowid, name, long_name)
    VALUES('delete', old.id, old.name, old.long_name); END;
CREATE TRIGGER entries_text_update AFTER UPDATE ON entries BEGIN
  INSERT INTO entries_text(entries_text, rowid, name, long_name)
    VALUES('delete', old.id, old.name, old.long_name);
  INSERT INTO entries_text(rowid, name, long_name) VALUES(new.id, new.name, new.long_name); END;
CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
)sql";

// What version 2 added to a file of version 1: the contents' digests.
constexpr const char* kUpgradeFrom1 = R"sql(
ALTER TABLE diskettes ADD COLUMN hashed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE diskettes ADD COLUMN image_size INTEGER;
ALTER TABLE diskettes ADD COLUMN image_crc32 INTEGER;
ALTER TABLE diskettes ADD COLUMN image_md5 BLOB;
ALTER TABLE diskettes ADD COLUMN image_sha1 BLOB;
ALTER TABLE diskettes ADD COLUMN sectors_size INTEGER;
ALTER TABLE diskettes ADD COLUMN sectors_crc32 INTEGER;
ALTER TABLE diskettes ADD COLUMN sectors_md5 BLOB;
ALTER TABLE diskettes ADD COLUMN sectors_sha1 BLOB;
ALTER TABLE entries ADD COLUMN crc32 INTEGER;
ALTER TABLE entries ADD COLUMN md5 BLOB;
ALTER TABLE entries ADD COLUMN sha1 BLOB;
ALTER TABLE entries ADD COLUMN unreadable TEXT;
CREATE INDEX entries_sha1 ON entries(sha1) WHERE sha1 IS NOT NULL;
PRAGMA user_version=2;
)sql";

// What version 3 changed in a file of version 2, once the trees of a key
// held twice are down to its newest: the index on keys is unique.
constexpr const char* kUpgradeFrom2 = R"sql(
DROP INDEX diskettes_key;
CREATE UNIQUE INDEX diskettes_key ON diskettes(fingerprint, occurrence);
PRAGMA user_version=3;
)sql";

// What version 4 changed in a file of version 3: names are looked up in the
// trigram index, and only those too short for a trigram in indexes of their
// own (exact_name_lookup.h); the indexes on every name go.
constexpr const char* kUpgradeFrom3 = R"sql(
DROP INDEX IF EXISTS entries_name;
DROP INDEX IF EXISTS entries_long_name;
CREATE INDEX IF NOT EXISTS entries_short_name ON entries(name COLLATE NOCASE)
  WHERE instr(name || '.', '.') <= 3;
CREATE INDEX IF NOT EXISTS entries_short_long_name ON entries(long_name COLLATE NOCASE)
  WHERE length(long_name) <= 2;
PRAGMA user_version=4;
)sql";

// Digests into columns (size, crc32, md5, sha1) from `first` on, NULLs for none.
void bindDigests(Statement& s, int first, const std::optional<hashing::Digests>& d) {
  if (!d) {
    for (int i = 0; i < 4; ++i) s.bindNull(first + i);
    return;
  }
  s.bind(first, static_cast<int64_t>(d->size)).bind(first + 1, static_cast<int64_t>(d->crc32));
  s.bind(first + 2, d->md5.data(), d->md5.size()).bind(first + 3, d->sha1.data(), d->sha1.size());
}

// Digests from columns (size, crc32, md5, sha1) from `first` on: none unless all four are there.
std::optional<hashing::Digests> columnDigests(const Statement& s, int first) {
  if (s.null(first) || s.null(first + 1)) return std::nullopt;
  hashing::Digests d;
  d.size = static_cast<uint64_t>(s.integer(first));
  d.crc32 = static_cast<uint32_t>(s.integer(first + 1));
  if (!s.blob(first + 2, d.md5) || !s.blob(first + 3, d.sha1)) return std::nullopt;
  return d;
}

int64_t asColumn(uint64_t fingerprint) { return static_cast<int64_t>(fingerprint); }

}  // namespace

std::string DeepIndex::pathFor(const std::string& catalogHostPath) {
  return catalogHostPath + ".index.sqlite";
}

Status DeepIndex::open(HostFiles& host, const std::string& catalogHostPath, bool create,
                       std::unique_ptr<DeepIndex>& out) {
  out.reset();
  const std::string path = pathFor(catalogHostPath);
  HostFileInfo info;
  if (const int err = host.stat(path, info, false); err != 0) {
    if (err != ENOENT) return Status::fromErrno(err, "cannot reach the deep index " + path);
    if (!create) return Status::ok();
  } else if (!info.isRegular()) {
    return Status::fileFailure(FileError::NotAFile, "the deep index " + path + " is not a file");
  }
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                      hostVfsName(host));
  std::unique_ptr<DeepIndex> index(new DeepIndex(host, path, db));
  if (rc != SQLITE_OK) return index->failure("cannot open");
  if (Status s =
          // A damaged file fails here, for readers too: it is told as a file that cannot be opened.
      index->exec("PRAGMA temp_store=MEMORY; PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL;",
                  "cannot open");
      !s.isOk())
    return s;
  int64_t appId = 0, version = 0, tables = 0;
  {
    Statement q(db,
                "SELECT (SELECT application_id FROM pragma_application_id), (SELECT user_version FROM "
                "pragma_user_version), (SELECT count(*) FROM sqlite_schema)");
    if (!q.row()) return index->failure("cannot read");
    appId = q.integer(0), version = q.integer(1), tables = q.integer(2);
  }
  if (tables == 0 && appId == 0 && create) {
    // A new file (or one SQLite made empty) for a writer: the schema goes in
    // with its first change.
    index->schemaPending_ = true;
  } else if (tables == 0 && appId == 0) {
    // The same for a reader: the schema goes in now.
    const std::string schema = std::string("BEGIN;") + kSchema +
                               "PRAGMA application_id=" + std::to_string(kApplicationId) +
                               "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;";
    if (Status s = index->exec(schema.c_str()); !s.isOk()) {
      (void)index->exec("ROLLBACK");  // the failure above is the one to report
      return s;
    }
  } else if (appId != kApplicationId) {
    return Status::fileFailure(FileError::NotAFile,
                               "the deep index " + path + " is another program's database: left as it is");
  } else if (version > kSchemaVersion) {
    return Status::fileFailure(FileError::NotAFile, "the deep index " + path + " is of a newer version (" +
                                                        std::to_string(version) + "): left as it is");
  } else if (version < 1) {
    return Status::fileFailure(FileError::NotAFile,
                               "the deep index " + path + " has no schema version: left as it is");
  }
  index->version_ = tables == 0 && appId == 0 ? kSchemaVersion : version;
  out = std::move(index);
  return Status::ok();
}

struct DeepIndex::Inserts {
  explicit Inserts(sqlite3* db)
      : diskette(db,
                 "INSERT INTO diskettes(fingerprint, occurrence, label, source_path, source_member, form, "
                 "serial, free_bytes, bootable, read_at, notes, hashed, image_size, image_crc32, image_md5, "
                 "image_sha1, sectors_size, sectors_crc32, sectors_md5, sectors_sha1) "
                 "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        entry(db,
              "INSERT INTO entries(id, diskette, seq, parent, depth, name, long_name, size, date, time, "
              "attributes, crc32, md5, sha1, unreadable) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        // The names go into the trigram index here, not by a trigger: a
        // trigger's statement would make the index write out what it holds
        // at every row.
        text(db, "INSERT INTO entries_text(rowid, name, long_name) VALUES(?,?,?)") {}
  bool prepared() const { return diskette.prepared() && entry.prepared() && text.prepared(); }
  Statement diskette, entry, text;
};

DeepIndex::DeepIndex(HostFiles& host, std::string path, sqlite3* db)
    : host_(host), path_(std::move(path)), db_(db) {}

DeepIndex::~DeepIndex() { sqlite3_close_v2(db_); }

Status DeepIndex::failure(const std::string& what) { return failureOf(host_, path_, db_, what); }

Status DeepIndex::failureOf(HostFiles& host, const std::string& path, sqlite3* db, const std::string& what) {
  const int err = lastHostVfsErrno(host);
  std::string message = what + " the deep index " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
  if (err != 0) return Status::fromErrno(err, message);
  const int code = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
  const FileError e = code == SQLITE_FULL                                 ? FileError::DiskFull
                      : (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) ? FileError::NotAFile
                                                                          : FileError::DeviceIo;
  return Status::fileFailure(e, message);
}

Status DeepIndex::exec(const char* sql, const char* what) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  sqlite3_free(error);
  return rc == SQLITE_OK ? Status::ok() : failure(what);
}

Status DeepIndex::transaction(const std::function<Status()>& body) {
  resetHostVfsErrno(host_);
  if (Status s = exec("BEGIN IMMEDIATE"); !s.isOk()) return s;
  // Each transaction counts itself, so that a commit whose last step failed
  // can tell whether its changes are in the file all the same.
  int64_t generation = 0;
  Status s = Status::ok();
  if (!schemaPending_) {
    // A failed read here may also have ended the transaction (SQLite rolls
    // back on some errors): nothing may be written after it.
    Statement q(db_, "SELECT value FROM meta WHERE key='generation'");
    if (q.row()) {
      generation = q.integer(0);
    } else if (!q.done()) {
      s = failure("cannot read");
    }
  }
  if (!s.isOk()) {
    // told below
  } else if (schemaPending_) {
    const std::string schema = std::string(kSchema) +
                               "PRAGMA application_id=" + std::to_string(kApplicationId) +
                               "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    s = exec(schema.c_str());
  } else if (version_ < kSchemaVersion) {
    s = upgradeSchema();
  }
  if (s.isOk() && sqlite3_get_autocommit(db_)) s = failure("cannot read");  // the transaction is gone
  if (s.isOk()) s = body();
  if (s.isOk() && sqlite3_get_autocommit(db_)) s = failure("cannot write");  // ended inside the body
  if (s.isOk()) {
    Statement g(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('generation', ?)");
    if (!g.bind(1, generation + 1).run()) s = failure("cannot write");
  }
  if (s.isOk()) s = exec("COMMIT");
  if (s.isOk()) {
    version_ = kSchemaVersion;
    schemaPending_ = false;
    return s;
  }
  if (!sqlite3_get_autocommit(db_)) {
    (void)exec("ROLLBACK");  // the index stays as it was; the failure above is the one to report
    return s;
  }
  // The commit ended the transaction and failed: its changes are in the file
  // when the file says so (a sync after them failed), and not otherwise.
  Statement q(db_, "SELECT value FROM meta WHERE key='generation'");
  if (q.row() && q.integer(0) == generation + 1) {
    version_ = kSchemaVersion;
    schemaPending_ = false;
    return Status::okWithWarning("the deep index " + path_ + " holds the change, but " + s.toString());
  }
  return s;
}

Status DeepIndex::upgradeSchema() {
  // Another writer may have upgraded the file since it was opened: the
  // version is read again inside the transaction.
  Statement q(db_, "SELECT user_version FROM pragma_user_version");
  if (!q.row()) return failure("cannot read");
  const int64_t version = q.integer(0);
  q.reset();
  if (version == 1) {
    if (Status s = exec(kUpgradeFrom1); !s.isOk()) return s;
  }
  if (version <= 2) {
    // Readers took the newest tree of a key held twice; the others were
    // orphans, and go.
    if (Status s =
            drop("fingerprint IS NOT NULL AND EXISTS (SELECT 1 FROM diskettes n WHERE n.fingerprint = "
                 "diskettes.fingerprint AND n.occurrence = diskettes.occurrence AND n.id > diskettes.id)");
        !s.isOk())
      return s;
    if (Status s = exec(kUpgradeFrom2); !s.isOk()) return s;
  }
  if (version <= 3) return exec(kUpgradeFrom3);
  return Status::ok();
}

Status DeepIndex::drop(const char* condition) {
  std::vector<int64_t> ids;
  {
    Statement q(db_, std::string("SELECT id FROM diskettes WHERE ") + condition);
    while (q.row()) ids.push_back(q.integer(0));
    if (!q.done()) return failure("cannot read");
  }
  return dropTrees(ids);
}

Status DeepIndex::dropTrees(const std::vector<int64_t>& ids) {
  if (ids.empty()) return Status::ok();  // most adds: no statement to make
  Statement entries(db_, "DELETE FROM entries WHERE id BETWEEN ? AND ?");
  Statement diskette(db_, "DELETE FROM diskettes WHERE id=?");
  for (int64_t id : ids) {
    if (!entries.bind(1, firstEntryId(id)).bind(2, firstEntryId(id + 1) - 1).run() ||
        !diskette.bind(1, id).run())
      return failure("cannot write");
  }
  return Status::ok();
}

Status DeepIndex::insertTree(const DisketteKey& key, const IndexedDiskette& t, int64_t& id) {
  // Prepared once (inside the first write's transaction, after any upgrade
  // of the schema), made ready again for each tree: a failure before may
  // have left them mid-step.
  if (!inserts_ || !inserts_->prepared()) inserts_ = std::make_unique<Inserts>(db_);
  // Making them reads the trigram index's settings, and a failed read there
  // ends the transaction too: a row written after it would stand on its own.
  if (!inserts_->prepared() || sqlite3_get_autocommit(db_)) return failure("cannot write");
  Statement& d = inserts_->diskette;
  Statement& e = inserts_->entry;
  Statement& text = inserts_->text;
  d.reset(), e.reset(), text.reset();
  // The tree's texts are bound where they are: `t` outlives each run.
  d.bind(1, asColumn(key.fingerprint)).bind(2, key.occurrence).bindUncopied(3, t.label);
  d.bindUncopied(4, t.sourcePath).bindUncopied(5, t.sourceMember).bindUncopied(6, t.form);
  if (t.serial) {
    d.bind(7, static_cast<int64_t>(*t.serial));
  } else {
    d.bindNull(7);
  }
  d.bind(8, static_cast<int64_t>(t.freeBytes))
      .bind(9, t.bootable ? 1 : 0)
      .bindUncopied(10, t.readAt)
      .bindUncopied(11, t.notes)
      .bind(12, t.hashed ? 1 : 0);
  bindDigests(d, 13, t.imageDigests);
  bindDigests(d, 17, t.sectorDigests);
  if (t.entries.size() > static_cast<size_t>(kEntriesPerTree))
    return Status::fileFailure(FileError::DeviceIo, "cannot write the deep index " + path_ + ": a tree of " +
                                                        std::to_string(t.entries.size()) + " entries");
  if (!d.run()) return failure("cannot write");
  id = sqlite3_last_insert_rowid(db_);
  for (size_t i = 0; i < t.entries.size(); ++i) {
    const IndexedEntry& x = t.entries[i];
    e.bind(1, firstEntryId(id) + static_cast<int64_t>(i)).bind(2, id).bind(3, static_cast<int64_t>(i));
    if (x.parent < 0) {
      e.bindNull(4);
    } else {
      e.bind(4, x.parent);
    }
    e.bind(5, x.depth).bindUncopied(6, x.name);
    if (x.longName.empty()) {
      e.bindNull(7);
    } else {
      e.bindUncopied(7, x.longName);
    }
    e.bind(8, x.size).bind(9, x.date).bind(10, x.time).bind(11, x.attributes);
    if (x.digests) {
      e.bind(12, static_cast<int64_t>(x.digests->crc32));
      e.bind(13, x.digests->md5.data(), x.digests->md5.size())
          .bind(14, x.digests->sha1.data(), x.digests->sha1.size());
    } else {
      e.bindNull(12).bindNull(13).bindNull(14);
    }
    if (x.unreadable.empty()) {
      e.bindNull(15);
    } else {
      e.bindUncopied(15, x.unreadable);
    }
    if (!e.run()) return failure("cannot write");
    text.bind(1, firstEntryId(id) + static_cast<int64_t>(i)).bindUncopied(2, x.name);
    if (x.longName.empty()) {
      text.bindNull(3);
    } else {
      text.bindUncopied(3, x.longName);
    }
    if (!text.run()) return failure("cannot write");
  }
  return Status::ok();
}

Status DeepIndex::pairingFor(uint64_t digest, std::string& prefix) {
  prefix.clear();
  Statement q(db_, "SELECT value FROM meta WHERE key='next_digest'");
  if (q.row()) {
    if (q.integer(0) == asColumn(digest)) prefix = "next_";
    return Status::ok();
  }
  return q.done() ? Status::ok() : failure("cannot read");
}

Status DeepIndex::orphans(const std::vector<DisketteKey>& keys, std::vector<int64_t>& out) {
  // Trees whose key no catalog diskette has, and all but the newest of a key held twice.
  out.clear();
  std::set<std::pair<int64_t, int64_t>> wanted;
  for (const DisketteKey& k : keys) wanted.insert({asColumn(k.fingerprint), k.occurrence});
  std::set<std::pair<int64_t, int64_t>> kept;
  Statement q(db_, "SELECT id, fingerprint, occurrence FROM diskettes ORDER BY id DESC");
  while (q.row()) {
    const std::pair<int64_t, int64_t> key{q.integer(1), q.integer(2)};
    if (!wanted.count(key) || !kept.insert(key).second) out.push_back(q.integer(0));
  }
  return q.done() ? Status::ok() : failure("cannot read");
}

Status DeepIndex::settle(const std::vector<DisketteKey>& keys) {
  if (schemaPending_) return Status::ok();  // a new file: nothing to settle
  resetHostVfsErrno(host_);
  {
    // Already in step (the common case): nothing is written, nothing synced.
    std::vector<int64_t> left;
    if (Status s = orphans(keys, left); !s.isOk()) return s;
    Statement q(db_, "SELECT count(*) FROM meta WHERE key='next_digest'");
    if (!q.row()) return failure("cannot read");
    if (left.empty() && q.integer(0) == 0) return Status::ok();
  }
  return transaction([&]() -> Status {
    std::string prefix;
    if (Status s = pairingFor(catalogDigest(keys), prefix); !s.isOk()) return s;
    // A rewrite left unfinished: its pairing wins when its catalog is the one in place, else it goes.
    if (Status s = prefix.empty() ? dropRewrite() : promoteRewrite(); !s.isOk()) return s;
    std::vector<int64_t> left;
    if (Status s = orphans(keys, left); !s.isOk()) return s;
    return dropTrees(left);
  });
}

Status DeepIndex::addTrees(const std::vector<std::pair<DisketteKey, IndexedDiskette>>& trees) {
  return addTreesAt(
      trees.size(), [&](size_t i) -> const DisketteKey& { return trees[i].first; },
      [&](size_t i) -> const IndexedDiskette& { return trees[i].second; });
}

Status DeepIndex::addTrees(std::span<const DisketteKey> keys, std::span<const IndexedDiskette> trees) {
  return addTreesAt(
      std::min(keys.size(), trees.size()), [&](size_t i) -> const DisketteKey& { return keys[i]; },
      [&](size_t i) -> const IndexedDiskette& { return trees[i]; });
}

Status DeepIndex::addTreesAt(size_t count, const std::function<const DisketteKey&(size_t)>& keyOf,
                             const std::function<const IndexedDiskette&(size_t)>& treeOf) {
  return transaction([&]() -> Status {
    Statement holder(db_, "SELECT id FROM diskettes WHERE fingerprint=? AND occurrence=?");
    for (size_t i = 0; i < count; ++i) {
      const DisketteKey& key = keyOf(i);
      // A key is held by one tree: one left under it (an orphan, from a
      // write whose catalog append failed) gives way to the new one.
      std::vector<int64_t> held;
      holder.bind(1, asColumn(key.fingerprint)).bind(2, key.occurrence);
      while (holder.row()) held.push_back(holder.integer(0));
      if (!holder.done()) return failure("cannot read");
      holder.reset();
      if (Status s = dropTrees(held); !s.isOk()) return s;
      int64_t id = 0;
      if (Status s = insertTree(key, treeOf(i), id); !s.isOk()) return s;
    }
    return Status::ok();
  });
}

Status DeepIndex::prepareRewrite(const std::vector<RewrittenDiskette>& after) {
  return transaction([&]() -> Status {
    if (Status s = dropRewrite(); !s.isOk()) return s;
    Statement keep(db_,
                   "UPDATE diskettes SET next_fingerprint=?, next_occurrence=? WHERE id=(SELECT max(id) FROM "
                   "diskettes WHERE fingerprint=? AND occurrence=?)");
    Statement pair(db_,
                   "UPDATE diskettes SET fingerprint=NULL, occurrence=NULL, next_fingerprint=?, "
                   "next_occurrence=? WHERE id=?");
    std::vector<DisketteKey> keys;
    for (const RewrittenDiskette& d : after) {
      keys.push_back(d.after);
      if (d.tree) {
        int64_t id = 0;
        if (Status s = insertTree({}, *d.tree, id); !s.isOk()) return s;
        if (!pair.bind(1, asColumn(d.after.fingerprint)).bind(2, d.after.occurrence).bind(3, id).run())
          return failure("cannot write");
      } else if (d.before) {
        keep.bind(1, asColumn(d.after.fingerprint)).bind(2, d.after.occurrence);
        if (!keep.bind(3, asColumn(d.before->fingerprint)).bind(4, d.before->occurrence).run())
          return failure("cannot write");
      }
    }
    Statement digest(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES('next_digest', ?)");
    return digest.bind(1, asColumn(catalogDigest(keys))).run() ? Status::ok() : failure("cannot write");
  });
}

Status DeepIndex::finishRewrite() {
  return transaction([&] { return promoteRewrite(); });
}

Status DeepIndex::dropRewrite() {
  if (Status s = drop("fingerprint IS NULL"); !s.isOk()) return s;
  return exec(
      "UPDATE diskettes SET next_fingerprint=NULL, next_occurrence=NULL WHERE next_fingerprint IS NOT NULL;"
      "DELETE FROM meta WHERE key='next_digest';");
}

Status DeepIndex::promoteRewrite() {
  Statement q(db_, "SELECT count(*) FROM meta WHERE key='next_digest'");
  if (!q.row()) return failure("cannot read");
  if (q.integer(0) == 0) return Status::ok();  // no rewrite waits
  if (Status s = drop("next_fingerprint IS NULL"); !s.isOk()) return s;
  // Every key is let go before the new ones are taken: a key is held by one
  // tree at a time, and a rewrite may hand one tree's key to another.
  return exec(
      "UPDATE diskettes SET fingerprint=NULL, occurrence=NULL;"
      "UPDATE diskettes SET fingerprint=next_fingerprint, occurrence=next_occurrence, "
      "next_fingerprint=NULL, next_occurrence=NULL;"
      "DELETE FROM meta WHERE key='next_digest';");
}

Status DeepIndex::treeIds(const std::vector<DisketteKey>& keys, std::vector<int64_t>& out) {
  out.assign(keys.size(), 0);
  std::string prefix;
  if (Status s = pairingFor(catalogDigest(keys), prefix); !s.isOk()) return s;
  std::map<std::pair<int64_t, int64_t>, int64_t> ids;
  Statement q(db_, "SELECT id, " + prefix + "fingerprint, " + prefix + "occurrence FROM diskettes WHERE " +
                       prefix + "fingerprint IS NOT NULL ORDER BY id");
  while (q.row()) ids[{q.integer(1), q.integer(2)}] = q.integer(0);
  if (!q.done()) return failure("cannot read");
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto found = ids.find({asColumn(keys[i].fingerprint), keys[i].occurrence});
    if (found != ids.end()) out[i] = found->second;
  }
  return Status::ok();
}

Status DeepIndex::hasTrees(const std::vector<DisketteKey>& keys, std::vector<bool>& out) {
  if (schemaPending_) {
    out.assign(keys.size(), false);
    return Status::ok();
  }
  std::vector<int64_t> ids;
  Status s = treeIds(keys, ids);
  out.assign(keys.size(), false);
  for (size_t i = 0; i < ids.size(); ++i) out[i] = ids[i] != 0;
  return s;
}

Status DeepIndex::trees(const std::vector<DisketteKey>& keys,
                        std::vector<std::optional<IndexedDiskette>>& out, bool entries) {
  return readTrees(keys, nullptr, out, entries);
}

Status DeepIndex::trees(const std::vector<DisketteKey>& keys, const std::vector<bool>& wanted,
                        std::vector<std::optional<IndexedDiskette>>& out) {
  return readTrees(keys, &wanted, out, true);
}

Status DeepIndex::readTrees(const std::vector<DisketteKey>& keys, const std::vector<bool>* wanted,
                            std::vector<std::optional<IndexedDiskette>>& out, bool entries) {
  out.assign(keys.size(), std::nullopt);
  if (schemaPending_) return Status::ok();
  std::vector<int64_t> ids;
  if (Status s = treeIds(keys, ids); !s.isOk()) return s;
  // A file of version 1 (read without being written) has no digests.
  const bool digests = version_ >= 2;
  Statement d(db_,
              std::string("SELECT label, source_path, source_member, form, serial, free_bytes, bootable, "
                          "read_at, notes, ") +
                  (digests ? "hashed, image_size, image_crc32, image_md5, image_sha1, sectors_size, "
                             "sectors_crc32, sectors_md5, sectors_sha1"
                           : "0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL") +
                  " FROM diskettes WHERE id=?");
  Statement e(db_, std::string("SELECT parent, depth, name, long_name, size, date, time, attributes, ") +
                       (digests ? "crc32, md5, sha1, unreadable" : "NULL, NULL, NULL, NULL") +
                       " FROM entries WHERE id BETWEEN ? AND ? ORDER BY id");
  for (size_t i = 0; i < keys.size(); ++i) {
    if (ids[i] == 0 || (wanted != nullptr && (i >= wanted->size() || !(*wanted)[i]))) continue;
    IndexedDiskette t;
    d.bind(1, ids[i]);
    if (!d.row()) return failure("cannot read");
    t.label = d.text(0), t.sourcePath = d.text(1), t.sourceMember = d.text(2), t.form = d.text(3);
    if (!d.null(4)) t.serial = static_cast<uint32_t>(d.integer(4));
    t.freeBytes = static_cast<uint64_t>(d.integer(5)), t.bootable = d.integer(6) != 0;
    t.readAt = d.text(7), t.notes = d.text(8);
    t.hashed = d.integer(9) != 0;
    t.imageDigests = columnDigests(d, 10);
    t.sectorDigests = columnDigests(d, 14);
    d.reset();
    if (!entries) {
      out[i] = std::move(t);
      continue;
    }
    e.bind(1, firstEntryId(ids[i])).bind(2, firstEntryId(ids[i] + 1) - 1);
    while (e.row()) {
      IndexedEntry x;
      x.parent = e.null(0) ? -1 : static_cast<int32_t>(e.integer(0));
      x.depth = static_cast<uint16_t>(e.integer(1));
      x.name = e.text(2), x.longName = e.text(3);
      x.size = static_cast<uint32_t>(e.integer(4));
      x.date = static_cast<uint16_t>(e.integer(5)), x.time = static_cast<uint16_t>(e.integer(6));
      x.attributes = static_cast<uint8_t>(e.integer(7));
      if (!e.null(8)) {
        hashing::Digests h;
        h.size = x.size, h.crc32 = static_cast<uint32_t>(e.integer(8));
        if (e.blob(9, h.md5) && e.blob(10, h.sha1)) x.digests = h;
      }
      x.unreadable = e.text(11);
      t.entries.push_back(std::move(x));
    }
    if (!e.done()) return failure("cannot read");
    e.reset();
    out[i] = std::move(t);
  }
  return Status::ok();
}

}  // namespace dk
