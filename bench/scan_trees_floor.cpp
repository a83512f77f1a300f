// scan_trees_floor FOLDER CATALOG-BYTES OUT GROUPS [SCHEMA-FROM]: what a scan
// that keeps whole trees cannot go below, in bare system calls and SQLite,
// for bench/scan_trees.sh to time beside `dirkeep scan`.
//
// The images of FOLDER (*.img, name order) are read as the scan reads them:
// each opened, its boot sector, its first FAT, its root directory and every
// cluster of every subdirectory read with pread, the tree walked depth first.
// The rows the deep index keeps (one a diskette, one an entry at any depth,
// with the same columns and the same ids) go into OUT.index.sqlite: bare
// tables, no index on names, no trigram index, with the same journal and
// synchronous setting, in as many transactions as the scan makes: one a
// group of GROUPS, the tables made in the first. Each group's records (from CATALOG-BYTES, the catalog
// the scan wrote) are then written behind the catalog OUT as the scan writes
// them: the records after the first and the end record, one fsync, the
// first record, one fsync, the header, one fsync. A new file's name is made
// durable by a sync of its folder, as the scan does for both files.
//
// With SCHEMA-FROM (a deep index the program wrote), the tables are made as
// that file's schema makes them, its indexes, trigram table and triggers
// with them, and each entry's names go into the trigram table as well: the
// same rows into the same schema, so that what is left beside the scan is
// the program's own work, not the indexes a `find` needs.
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kRecord = 87;

std::vector<std::string> imagesOf(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = readdir(d))
    if (std::strstr(e->d_name, ".img") != nullptr) names.push_back(folder + "/" + e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

unsigned u16(const uint8_t* b) { return b[0] | (b[1] << 8); }
uint32_t u32(const uint8_t* b) { return u16(b) | (static_cast<uint32_t>(u16(b + 2)) << 16); }

struct Entry {
  int parent = -1, depth = 0;
  std::string name, longName;
  uint32_t size = 0;
  unsigned date = 0, time = 0, attributes = 0;
};

struct Diskette {
  std::string path, label, form;
  uint32_t serial = 0;
  uint64_t freeBytes = 0;
  bool bootable = false;
  std::vector<Entry> entries;
};

class Reader {
 public:
  bool read(const std::string& image, Diskette& d) {
    d = Diskette{};
    d.path = image;
    fd_ = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    uint8_t boot[512];
    if (fd_ < 0 || ::pread(fd_, boot, sizeof boot, 0) != 512) return false;
    sector_ = u16(boot + 0x0B), perCluster_ = boot[0x0D];
    const unsigned reserved = u16(boot + 0x0E), fats = boot[0x10], rootEntries = u16(boot + 0x11);
    const unsigned perFat = u16(boot + 0x16), total = u16(boot + 0x13);
    d.bootable = boot[510] == 0x55 && boot[511] == 0xAA;
    d.serial = u32(boot + 0x27);
    d.form = total == 1440 ? "720K" : total == 2880 ? "1.44M" : total == 720 ? "360K" : "other";
    fat_.resize(size_t{perFat} * sector_);
    if (::pread(fd_, fat_.data(), fat_.size(), static_cast<off_t>(reserved) * sector_) !=
        static_cast<ssize_t>(fat_.size()))
      return false;
    std::vector<uint8_t> root(size_t{rootEntries} * 32);
    const off_t rootAt = static_cast<off_t>(reserved + fats * perFat) * sector_;
    if (::pread(fd_, root.data(), root.size(), rootAt) != static_cast<ssize_t>(root.size())) return false;
    dataAt_ = rootAt + static_cast<off_t>(root.size());
    clusters_ = (total * sector_ - static_cast<unsigned>(dataAt_)) / (perCluster_ * sector_);
    unsigned freeClusters = 0;
    for (unsigned c = 2; c < clusters_ + 2; ++c) freeClusters += next(c) == 0;
    d.freeBytes = uint64_t{freeClusters} * perCluster_ * sector_;
    walk(root, -1, 0, d);
    return ::close(fd_) == 0;
  }

 private:
  unsigned next(unsigned c) const {
    const size_t at = c + c / 2;
    if (at + 1 >= fat_.size()) return 0xFFF;
    const unsigned v = u16(&fat_[at]);
    return c & 1 ? v >> 4 : v & 0xFFF;
  }

  // The entries of one directory, each subdirectory's right after it.
  void walk(const std::vector<uint8_t>& dir, int parent, int depth, Diskette& d) {
    std::string longName;
    for (size_t at = 0; at + 32 <= dir.size() && dir[at] != 0; at += 32) {
      const uint8_t* e = &dir[at];
      if (e[0] == 0xE5) {
        longName.clear();
        continue;
      }
      if (e[11] == 0x0F) {  // a long-name slot: 13 characters, the last slot first
        std::string part;
        static const int offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int o : offsets) {
          const unsigned ch = u16(e + o);
          if (ch == 0 || ch == 0xFFFF) break;
          part += static_cast<char>(ch < 0x80 ? ch : '_');
        }
        longName.insert(0, part);
        continue;
      }
      if (e[11] & 0x08) {
        if (parent < 0) d.label.assign(reinterpret_cast<const char*>(e), 11);
        longName.clear();
        continue;
      }
      if (e[0] == '.') {
        longName.clear();
        continue;
      }
      Entry x;
      x.parent = parent, x.depth = depth;
      std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
      base.erase(base.find_last_not_of(' ') + 1), ext.erase(ext.find_last_not_of(' ') + 1);
      x.name = base;
      if (!ext.empty()) x.name.append(".").append(ext);
      x.longName = std::move(longName);
      longName.clear();
      x.size = u32(e + 28), x.time = u16(e + 22), x.date = u16(e + 24), x.attributes = e[11];
      d.entries.push_back(std::move(x));
      if (e[11] & 0x10) {
        const int self = static_cast<int>(d.entries.size() - 1);
        std::vector<uint8_t> sub;
        const size_t bytes = size_t{perCluster_} * sector_;
        for (unsigned c = u16(e + 26), n = 0; c >= 2 && c < 0xFF8 && n < clusters_; c = next(c), ++n) {
          sub.resize(sub.size() + bytes);
          const off_t where = dataAt_ + static_cast<off_t>(c - 2) * static_cast<off_t>(bytes);
          if (::pread(fd_, sub.data() + sub.size() - bytes, bytes, where) != static_cast<ssize_t>(bytes))
            break;
        }
        walk(sub, self, depth + 1, d);
      }
    }
  }

  int fd_ = -1;
  unsigned sector_ = 512, perCluster_ = 1, clusters_ = 0;
  off_t dataAt_ = 0;
  std::vector<uint8_t> fat_;
};

bool pwriteAll(int fd, const char* bytes, size_t n, size_t at) {
  return ::pwrite(fd, bytes, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

sqlite3* db = nullptr;

bool exec(const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  std::fprintf(stderr, "scan_trees_floor: %s\n", sqlite3_errmsg(db));
  return false;
}

void text(sqlite3_stmt* st, int i, const std::string& v) {
  sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

// The statements that make `path`'s schema (its tables, indexes, virtual
// tables and triggers, in the order they were made), the tables a virtual
// table makes for itself left out; "" when it cannot be read.
std::string schemaOf(const std::string& path) {
  sqlite3* from = nullptr;
  std::string schema;
  if (sqlite3_open_v2(path.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(from, "SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid", -1,
                       &q, nullptr);
    std::vector<std::string> virtuals;
    while (q != nullptr && sqlite3_step(q) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      const std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
      const bool own = std::any_of(virtuals.begin(), virtuals.end(),
                                   [&](const std::string& v) { return name.rfind(v + "_", 0) == 0; });
      if (own) continue;
      if (sql.rfind("CREATE VIRTUAL TABLE", 0) == 0) virtuals.push_back(name);
      schema += sql + ";\n";
    }
    sqlite3_finalize(q);
  }
  sqlite3_close(from);
  if (schema.empty()) std::fprintf(stderr, "scan_trees_floor: no schema in %s\n", path.c_str());
  return schema.empty() ? schema : schema + "PRAGMA application_id=1145783625; PRAGMA user_version=3;";
}

int run(const std::string& folder, const std::string& bytesPath, const std::string& out, int groups,
        const std::string& schemaFrom) {
  std::string bytes;
  if (FILE* f = std::fopen(bytesPath.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  const std::vector<std::string> images = imagesOf(folder);
  if (bytes.size() < 2 * kRecord || groups < 1 || images.empty()) return 1;

  // The new catalog: its header and end record, one fsync.
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const char* end = bytes.data() + bytes.size() - kRecord;
  const std::string folderOfOut =
      out.find('/') == std::string::npos ? "." : out.substr(0, out.rfind('/') + 1);
  auto syncFolder = [&] {
    const int dir = ::open(folderOfOut.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    return ok;
  };
  if (fd < 0 || !syncFolder() || !pwriteAll(fd, bytes.data(), kRecord, 0) ||
      !pwriteAll(fd, end, kRecord, kRecord) || ::fsync(fd) != 0)
    return 1;

  // The index: its tables in one transaction, then one that counts itself.
  const std::string index = out + ".index.sqlite";
  ::unlink(index.c_str());
  if (sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return 1;
  if (!exec("PRAGMA temp_store=MEMORY; PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL;")) return 1;
  const char* tables =
      "CREATE TABLE diskettes(id INTEGER PRIMARY KEY, fingerprint INTEGER, occurrence INTEGER, "
      "next_fingerprint INTEGER, next_occurrence INTEGER, label TEXT, source_path TEXT, "
      "source_member TEXT, form TEXT, serial INTEGER, free_bytes INTEGER, bootable INTEGER, read_at "
      "TEXT, notes TEXT, hashed INTEGER);"
      "CREATE TABLE entries(id INTEGER PRIMARY KEY, diskette INTEGER, seq INTEGER, parent INTEGER, "
      "depth INTEGER, name TEXT, long_name TEXT, size INTEGER, date INTEGER, time INTEGER, "
      "attributes INTEGER);"
      "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;"
      "PRAGMA application_id=1145783625; PRAGMA user_version=3;";
  const std::string schema = schemaFrom.empty() ? std::string(tables) : schemaOf(schemaFrom);
  if (schema.empty()) return 1;
  // The tables go in with the first group, as the scan's schema does.
  if (!exec("BEGIN IMMEDIATE") || !exec(schema.c_str())) return 1;
  sqlite3_stmt *d = nullptr, *e = nullptr, *g = nullptr, *names = nullptr;
  sqlite3_prepare_v2(
      db,
      "INSERT INTO diskettes(fingerprint, occurrence, label, source_path, source_member, form, "
      "serial, free_bytes, bootable, read_at, notes, hashed) "
      "VALUES(?,1,?,?,'',?,?,?,?,'2027-01-02T10:00:00Z','',0)",
      -1, &d, nullptr);
  sqlite3_prepare_v2(
      db,
      "INSERT INTO entries(id, diskette, seq, parent, depth, name, long_name, size, date, time, "
      "attributes) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
      -1, &e, nullptr);
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta VALUES('generation', ?)", -1, &g, nullptr);
  if (!schemaFrom.empty() &&
      sqlite3_prepare_v2(db, "INSERT INTO entries_text(rowid, name, long_name) VALUES(?,?,?)", -1, &names,
                         nullptr) != SQLITE_OK)
    return 1;

  Reader reader;
  Diskette t;
  const size_t records = bytes.size() / kRecord - 2;
  for (int group = 0; group < groups; ++group) {
    const size_t first = images.size() * static_cast<size_t>(group) / static_cast<size_t>(groups);
    const size_t last = images.size() * static_cast<size_t>(group + 1) / static_cast<size_t>(groups);
    if (group > 0 && !exec("BEGIN IMMEDIATE")) return 1;
    for (size_t i = first; i < last; ++i) {
      if (!reader.read(images[i], t)) return 1;
      sqlite3_bind_int64(d, 1, static_cast<int64_t>(i * 0x9E3779B97F4A7C15ULL & 0x7FFFFFFFFFFFFFFFULL));
      text(d, 2, t.label), text(d, 3, t.path), text(d, 4, t.form);
      sqlite3_bind_int64(d, 5, t.serial);
      sqlite3_bind_int64(d, 6, static_cast<int64_t>(t.freeBytes));
      sqlite3_bind_int64(d, 7, t.bootable);
      if (sqlite3_step(d) != SQLITE_DONE) return 1;
      sqlite3_reset(d);
      const int64_t id = sqlite3_last_insert_rowid(db);
      for (size_t n = 0; n < t.entries.size(); ++n) {
        const Entry& x = t.entries[n];
        sqlite3_bind_int64(e, 1, (id << 20) + static_cast<int64_t>(n));
        sqlite3_bind_int64(e, 2, id);
        sqlite3_bind_int64(e, 3, static_cast<int64_t>(n));
        if (x.parent < 0) {
          sqlite3_bind_null(e, 4);
        } else {
          sqlite3_bind_int64(e, 4, x.parent);
        }
        sqlite3_bind_int64(e, 5, x.depth);
        text(e, 6, x.name);
        if (x.longName.empty()) {
          sqlite3_bind_null(e, 7);
        } else {
          text(e, 7, x.longName);
        }
        sqlite3_bind_int64(e, 8, x.size), sqlite3_bind_int64(e, 9, x.date);
        sqlite3_bind_int64(e, 10, x.time), sqlite3_bind_int64(e, 11, x.attributes);
        if (sqlite3_step(e) != SQLITE_DONE) return 1;
        sqlite3_reset(e);
        if (names != nullptr) {
          sqlite3_bind_int64(names, 1, (id << 20) + static_cast<int64_t>(n));
          text(names, 2, x.name);
          if (x.longName.empty()) {
            sqlite3_bind_null(names, 3);
          } else {
            text(names, 3, x.longName);
          }
          if (sqlite3_step(names) != SQLITE_DONE) return 1;
          sqlite3_reset(names);
        }
      }
    }
    sqlite3_bind_int64(g, 1, group + 1);
    if (sqlite3_step(g) != SQLITE_DONE || !exec("COMMIT") || (group == 0 && !syncFolder())) return 1;
    sqlite3_reset(g);
    // The group's records behind the catalog's, then the header.
    const size_t from = records * static_cast<size_t>(group) / static_cast<size_t>(groups);
    const size_t to = records * static_cast<size_t>(group + 1) / static_cast<size_t>(groups);
    const size_t at = (1 + from) * kRecord;
    if (!pwriteAll(fd, end, kRecord, (1 + to) * kRecord) ||
        !pwriteAll(fd, bytes.data() + at + kRecord, (to - from - 1) * kRecord, at + kRecord) ||
        ::fsync(fd) != 0 || !pwriteAll(fd, bytes.data() + at, kRecord, at) || ::fsync(fd) != 0 ||
        !pwriteAll(fd, bytes.data(), kRecord, 0) || ::fsync(fd) != 0)
      return 1;
  }
  sqlite3_finalize(d), sqlite3_finalize(e), sqlite3_finalize(g), sqlite3_finalize(names);
  sqlite3_close(db);
  return ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: scan_trees_floor FOLDER CATALOG-BYTES OUT GROUPS [SCHEMA-FROM]\n");
    return 2;
  }
  return run(argv[1], argv[2], argv[3], std::atoi(argv[4]), argc == 6 ? argv[5] : "");
}
