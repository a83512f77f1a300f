// The deep index's look-up by contents: the files and images whose CRC32,
// MD5 or SHA-1 a digest given in part matches. A SHA-1 is a range of the
// index on it; an MD5 or CRC32 has no index and reads the hashed entries.
// Every candidate is checked against the digest itself; the ranges narrow.
#include <unordered_map>

#include "deep_index/deep_index.h"
#include "deep_index/host_vfs.h"
#include "deep_index/sqlite_statement.h"

namespace dk {

namespace {

constexpr size_t kShortest = 8, kLongest = 40;  // hex digits: a whole CRC32, a whole SHA-1
constexpr size_t kMd5Digits = 32, kCrc32Digits = 8;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The blobs that begin with the digits `hex` are those from `low` up to,
// not including, `high` (none: no bound above, the digits being all f).
struct BlobRange {
  std::vector<uint8_t> low;
  std::optional<std::vector<uint8_t>> high;
};

BlobRange rangeOf(const std::string& hex) {
  BlobRange r;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = hexValue(hex[i]);
    const int lo = i + 1 < hex.size() ? hexValue(hex[i + 1]) : 0;
    r.low.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  std::vector<uint8_t> high = r.low;
  // One more in the last digit given: a whole byte's low nibble, or an odd digit's high one.
  unsigned carry = hex.size() % 2 == 0 ? 1u : 0x10u;
  for (size_t i = high.size(); i-- > 0 && carry != 0;) {
    const unsigned sum = high[i] + carry;
    high[i] = static_cast<uint8_t>(sum & 0xFF);
    carry = sum >> 8;
  }
  if (carry == 0) r.high = std::move(high);
  return r;
}

// Digests from columns (size, crc32, md5, sha1) from `first` on: none unless all four are there.
std::optional<hashing::Digests> digestsAt(const Statement& s, int first) {
  if (s.null(first) || s.null(first + 1)) return std::nullopt;
  hashing::Digests d;
  d.size = static_cast<uint64_t>(s.integer(first));
  d.crc32 = static_cast<uint32_t>(s.integer(first + 1));
  if (!s.blob(first + 2, d.md5) || !s.blob(first + 3, d.sha1)) return std::nullopt;
  return d;
}

}  // namespace

std::optional<DigestPrefix> DigestPrefix::parse(std::string_view hex) {
  if (hex.size() < kShortest || hex.size() > kLongest) return std::nullopt;
  std::string lower;
  for (char c : hex) {
    const char l = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    if (hexValue(l) < 0) return std::nullopt;
    lower += l;
  }
  return DigestPrefix(std::move(lower));
}

bool DigestPrefix::matches(const hashing::Digests& d) const {
  if (hex_.size() == kCrc32Digits && d.crc32Hex() == hex_) return true;
  if (hex_.size() <= kMd5Digits && d.md5Hex().starts_with(hex_)) return true;
  return d.sha1Hex().starts_with(hex_);
}

Status DeepIndex::hashedTrees(const std::vector<DisketteKey>& keys, std::vector<bool>& out) {
  out.assign(keys.size(), false);
  if (version_ < 2) return Status::ok();  // no digests in a file of schema 1
  std::vector<int64_t> ids;
  if (Status s = treeIds(keys, ids); !s.isOk()) return s;
  Statement q(db_, "SELECT hashed FROM diskettes WHERE id=?");
  for (size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] == 0) continue;
    q.bind(1, ids[i]);
    if (!q.row()) return failure("cannot read");
    out[i] = q.integer(0) != 0;
    q.reset();
  }
  return Status::ok();
}

Status DeepIndex::findDigest(const std::vector<DisketteKey>& keys, const DigestPrefix& digest,
                             std::vector<FoundEntry>& files, std::vector<FoundImage>& images) {
  files.clear();
  images.clear();
  if (version_ < 2) return Status::ok();
  resetHostVfsErrno(host_);
  if (Status s = exec("BEGIN"); !s.isOk()) return failure("cannot read");  // one snapshot for the query
  std::vector<int64_t> ids;
  Status s = treeIds(keys, ids);
  std::unordered_map<int64_t, size_t> places;  // a tree's row: its diskette's place among the keys
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != 0) places[ids[i]] = i;

  // The diskettes whose image matches.
  if (s.isOk()) {
    Statement q(db_,
                "SELECT id, image_size, image_crc32, image_md5, image_sha1, sectors_size, sectors_crc32, "
                "sectors_md5, sectors_sha1 FROM diskettes WHERE hashed=1 ORDER BY id");
    while (q.row()) {
      const auto place = places.find(q.integer(0));
      if (place == places.end()) continue;
      for (const bool sectors : {false, true})
        if (std::optional<hashing::Digests> d = digestsAt(q, sectors ? 5 : 1); d && digest.matches(*d))
          images.push_back({place->second, sectors, *d});
    }
    if (!q.done()) s = failure("cannot read");
  }

  // The files: their candidates by range, each checked.
  if (s.isOk()) {
    const std::string& hex = digest.hex();
    const BlobRange range = rangeOf(hex);
    std::vector<std::vector<uint8_t>> blobs;
    std::string any;
    auto byRange = [&](const char* column) {
      blobs.push_back(range.low);
      std::string part =
          std::string("SELECT id FROM entries WHERE ") + column + " >= ?" + std::to_string(blobs.size());
      if (range.high) {
        blobs.push_back(*range.high);
        part += std::string(" AND ") + column + " < ?" + std::to_string(blobs.size());
      }
      any += (any.empty() ? "" : " UNION ") + part;
    };
    byRange("sha1");
    if (hex.size() <= kMd5Digits) byRange("md5");
    const bool crc = hex.size() == kCrc32Digits;
    if (crc) any += " UNION SELECT id FROM entries WHERE crc32 = ?" + std::to_string(blobs.size() + 1);
    Statement q(db_,
                "SELECT id, diskette, seq, parent, depth, name, long_name, size, date, time, attributes, "
                "crc32, md5, sha1, unreadable FROM entries WHERE id IN (" +
                    any + ") ORDER BY id");
    for (size_t i = 0; i < blobs.size(); ++i)
      q.bind(static_cast<int>(i + 1), blobs[i].data(), blobs[i].size());
    if (crc) q.bind(static_cast<int>(blobs.size() + 1), static_cast<int64_t>(std::stoul(hex, nullptr, 16)));
    Statement folder(db_, "SELECT parent, name, long_name FROM entries WHERE id=?");
    while (s.isOk() && q.row()) {
      const auto place = places.find(q.integer(1));
      if (place == places.end()) continue;
      FoundEntry f;
      f.diskette = place->second;
      f.key = keys[place->second];
      IndexedEntry& e = f.entry;
      const int64_t seq = q.integer(2);
      e.parent = q.null(3) ? -1 : static_cast<int32_t>(q.integer(3));
      e.depth = static_cast<uint16_t>(q.integer(4));
      e.name = q.text(5);
      e.longName = q.null(6) ? std::string() : q.text(6);
      e.size = static_cast<uint32_t>(q.integer(7));
      e.date = static_cast<uint16_t>(q.integer(8)), e.time = static_cast<uint16_t>(q.integer(9));
      e.attributes = static_cast<uint8_t>(q.integer(10));
      e.unreadable = q.text(14);
      hashing::Digests d;
      d.size = e.size, d.crc32 = static_cast<uint32_t>(q.integer(11));
      if (q.null(11) || !q.blob(12, d.md5) || !q.blob(13, d.sha1) || !digest.matches(d)) continue;
      e.digests = d;
      // Its path: the directories above it, each of a lower seq than the one below it.
      std::string path = "\\" + e.name, longPath = "\\" + (e.longName.empty() ? e.name : e.longName);
      for (int64_t up = e.parent, below = seq; up >= 0;) {
        if (up >= below) {
          s = Status::fileFailure(FileError::NotAFile,
                                  "the deep index " + path_ + " is damaged: a directory below its own entry");
          break;
        }
        folder.bind(1, firstEntryId(q.integer(1)) + up);
        if (!folder.row()) {
          s = folder.done()
                  ? Status::fileFailure(FileError::NotAFile, "the deep index " + path_ +
                                                                 " is damaged: an entry's directory "
                                                                 "is missing")
                  : failure("cannot read");
          break;
        }
        const std::string name = folder.text(1);
        path.insert(0, "\\" + name);
        longPath.insert(0, "\\" + (folder.null(2) ? name : folder.text(2)));
        below = up;
        up = folder.null(0) ? -1 : folder.integer(0);
        folder.reset();
      }
      f.path = std::move(path);
      f.longPath = std::move(longPath);
      files.push_back(std::move(f));
    }
    if (s.isOk() && !q.done()) s = failure("cannot read");
  }
  (void)exec("COMMIT");  // a read transaction: nothing to keep or lose
  if (!s.isOk()) {
    files.clear();
    images.clear();
    return s;
  }
  // The catalog's order; within a tree, tree order (entry ids rise with it).
  std::stable_sort(files.begin(), files.end(),
                   [](const FoundEntry& a, const FoundEntry& b) { return a.diskette < b.diskette; });
  std::stable_sort(images.begin(), images.end(),
                   [](const FoundImage& a, const FoundImage& b) { return a.diskette < b.diskette; });
  return Status::ok();
}

}  // namespace dk
