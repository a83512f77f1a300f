// bench_floor: what the program's batch work cannot go below, as bare system
// calls, for scripts/bench-speed.sh to time beside the program.
//
//   bench_floor scan FOLDER CATALOG-BYTES OUT
//     the images of FOLDER in name order, each opened, its boot sector and
//     root directory read (pread) and closed; then OUT written with the bytes
//     of CATALOG-BYTES (what dirkeep scan writes for FOLDER) and one fsync.
//   bench_floor scan-synced FOLDER CATALOG-BYTES OUT GROUPS [IMAGES]
//     the first IMAGES images of FOLDER (all when not given) read as scan
//     reads them; then OUT written as dirkeep scan writes a new catalog:
//     the header and end record, one fsync, and for each of GROUPS groups
//     its share of the records (the end record behind them), one fsync, the
//     header, one fsync. 1 + 2 x GROUPS syncs, the bytes of CATALOG-BYTES.
//   bench_floor append CATALOG FOLDER
//     for each image of FOLDER in name order: its boot sector and root
//     directory read, one 87-byte record for each entry it holds and for its
//     label written behind the catalog's last record, the header record
//     written, one fsync: the reads, the append and the sync of reading a
//     diskette, without the rest.
//   bench_floor append-synced-twice CATALOG FOLDER
//     the same, with an fsync after the records and another after the
//     header: the two syncs an append needs so that the header never counts
//     records the disk may not hold yet.
//   bench_floor prompted-append CATALOG FOLDER
//     append-synced-twice, each diskette after a prompt ("... and press
//     Enter key") has been written to the terminal and a line read back, and
//     "floor done" at the end: under bench/pty_session.py, the floor of a
//     diskette read at the keyboard.
#include <dirent.h>
#include <fcntl.h>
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

// The root directory of an image; its entries in use.
int readRoot(const std::string& image, std::vector<uint8_t>& root) {
  uint8_t boot[512];
  const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::pread(fd, boot, sizeof boot, 0) != 512) return -1;
  const unsigned sector = u16(boot + 0x0B), reserved = u16(boot + 0x0E), fats = boot[0x10];
  const unsigned entries = u16(boot + 0x11), perFat = u16(boot + 0x16);
  root.resize(size_t{entries} * 32);
  const ssize_t n =
      ::pread(fd, root.data(), root.size(), static_cast<off_t>(reserved + fats * perFat) * sector);
  ::close(fd);
  int used = 0;
  for (ssize_t at = 0; at + 32 <= n && root[static_cast<size_t>(at)] != 0; at += 32)
    used += root[static_cast<size_t>(at)] != 0xE5;
  return used;
}

int scan(const std::string& folder, const std::string& bytesPath, const std::string& out) {
  std::vector<uint8_t> root;
  for (const std::string& image : imagesOf(folder))
    if (readRoot(image, root) < 0) return 1;
  std::string bytes;
  if (FILE* f = std::fopen(bytesPath.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
      ::fsync(fd) != 0)
    return 1;
  return ::close(fd);
}

bool pwriteAll(int fd, const char* bytes, size_t n, size_t at) {
  return ::pwrite(fd, bytes, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

int scanSynced(const std::string& folder, const std::string& bytesPath, const std::string& out, int groups,
               long images) {
  std::vector<uint8_t> root;
  std::vector<std::string> names = imagesOf(folder);
  if (images >= 0 && static_cast<size_t>(images) < names.size()) names.resize(static_cast<size_t>(images));
  for (const std::string& image : names)
    if (readRoot(image, root) < 0) return 1;
  std::string bytes;
  if (FILE* f = std::fopen(bytesPath.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  if (bytes.size() < 2 * kRecord || groups < 1) return 1;
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const char* end = bytes.data() + bytes.size() - kRecord;
  if (fd < 0 || !pwriteAll(fd, bytes.data(), kRecord, 0) || !pwriteAll(fd, end, kRecord, kRecord) ||
      ::fsync(fd) != 0)
    return 1;
  const size_t records = bytes.size() / kRecord - 2;
  for (int g = 0; g < groups; ++g) {
    const size_t from = records * static_cast<size_t>(g) / static_cast<size_t>(groups);
    const size_t to = records * static_cast<size_t>(g + 1) / static_cast<size_t>(groups);
    const size_t at = (1 + from) * kRecord;
    if (!pwriteAll(fd, bytes.data() + at, (to - from) * kRecord, at) ||
        !pwriteAll(fd, end, kRecord, (1 + to) * kRecord) || ::fsync(fd) != 0 ||
        !pwriteAll(fd, bytes.data(), kRecord, 0) || ::fsync(fd) != 0)
      return 1;
  }
  return ::close(fd);
}

// Writes the prompt and reads up to the end of the line typed.
bool prompted() {
  static const char prompt[] = "Put a diskette in drive A and press Enter key\n";
  if (::write(1, prompt, sizeof prompt - 1) != static_cast<ssize_t>(sizeof prompt - 1)) return false;
  char c = 0;
  while (::read(0, &c, 1) == 1)
    if (c == '\n' || c == '\r') return true;
  return false;
}

int append(const std::string& catalog, const std::string& folder, bool twoSyncs, bool prompt = false) {
  const int fd = ::open(catalog.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
  off_t end = st.st_size - static_cast<off_t>(kRecord);  // over the end record
  std::vector<uint8_t> root;
  std::string records, header(kRecord, ' ');
  for (const std::string& image : imagesOf(folder)) {
    if (prompt && !prompted()) return 1;
    const int used = readRoot(image, root);
    if (used < 0) return 1;
    records.assign((static_cast<size_t>(used) + 2) * kRecord, ' ');
    if (::pwrite(fd, records.data(), records.size(), end) != static_cast<ssize_t>(records.size()) ||
        (twoSyncs && ::fsync(fd) != 0) ||
        ::pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()) ||
        ::fsync(fd) != 0)
      return 1;
    end += static_cast<off_t>(records.size() - kRecord);
  }
  if (prompt && ::write(1, "floor done\n", 11) != 11) return 1;
  return ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "scan" && argc == 5) return scan(argv[2], argv[3], argv[4]);
  if (mode == "scan-synced" && (argc == 6 || argc == 7))
    return scanSynced(argv[2], argv[3], argv[4], std::atoi(argv[5]), argc == 7 ? std::atol(argv[6]) : -1);
  if (mode == "append" && argc == 4) return append(argv[2], argv[3], false);
  if (mode == "append-synced-twice" && argc == 4) return append(argv[2], argv[3], true);
  if (mode == "prompted-append" && argc == 4) return append(argv[2], argv[3], true, true);
  std::fprintf(stderr,
               "usage: bench_floor scan FOLDER CATALOG-BYTES OUT"
               " | scan-synced FOLDER CATALOG-BYTES OUT GROUPS [IMAGES] | append CATALOG FOLDER"
               " | append-synced-twice CATALOG FOLDER | prompted-append CATALOG FOLDER\n");
  return 2;
}
