// tree_pile DIR [COUNT [flat]]: COUNT (default 1,000) distinct 720K diskette images
// with subdirectories, for timing a scan that keeps whole trees
// (bench/scan_trees.sh). Diskette i (DIR/00000.img, ...) is labelled T00000,
// ... and holds 50 entries: 2 root files and 4 directories of 10 files, the
// first with a directory of 3 more (7 catalog records a diskette, so that
// the 1,000 fit in one catalog); half the names with long names. The
// images are written sparse (only their blocks that are not zero). With
// `flat`, 160K diskettes of one root file each (F00000.TXT under the label
// L00000, ...): a scan whose trees hold nothing its catalog does not.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture_support.h"
#include "image_builder.h"

namespace {

using namespace dk;

uint64_t splitmix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string word(uint64_t& s) {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta",  "shi",  "bo",  "de",  "fa",
                                    "gu", "ho", "ji", "ve", "zo", "pri", "stra", "mon", "cle", "dor"};
  std::string w;
  const int n = 2 + static_cast<int>(splitmix(s) % 3);
  for (int k = 0; k < n; ++k) w += syllables[splitmix(s) % 20];
  return w;
}

void writeSparse(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  constexpr size_t kBlock = 4096;
  static const std::vector<uint8_t> zeros(kBlock, 0);
  bool ok = ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  for (size_t at = 0; ok && at < bytes.size(); at += kBlock) {
    const size_t n = std::min(kBlock, bytes.size() - at);
    if (std::memcmp(bytes.data() + at, zeros.data(), n) == 0) continue;
    ok = ::pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
  }
  if (::close(fd) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

std::vector<uint8_t> flatDiskette(int i) {
  fat::ImageBuilder b(fat::DiskFormat::k160K);
  char label[16], file[16];
  std::snprintf(label, sizeof label, "L%05d", i);
  std::snprintf(file, sizeof file, "F%05d.TXT", i);
  b.label(label, 0x0A81, 0x5000).file(file, 1985, 0x0A81, 0x5000);
  return fat::mustBuild(b);
}

std::vector<uint8_t> diskette(int i) {
  uint64_t s = static_cast<uint64_t>(i) * 7919 + 1;
  fat::ImageBuilder b(fat::DiskFormat::k720K);
  char label[16];
  std::snprintf(label, sizeof label, "T%05d", i);
  b.serial(static_cast<uint32_t>(splitmix(s))).label(label, 0x1A21, 0x5000);
  static const char* exts[] = {"TXT", "DOC", "DAT", "EXE", "COM", "BAS", "WK1", "DBF"};
  int made = 0;
  // Each name unique within the diskette: a counter in its last characters.
  auto add = [&](const std::string& folder, bool directory) {
    const std::string w = word(s);
    char base[16];
    std::snprintf(base, sizeof base, "%.5s%03d", w.c_str(), made++);
    std::string shortName = base;
    for (char& c : shortName) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::string ext = directory ? "" : exts[splitmix(s) % 8];
    if (!ext.empty()) shortName += "." + ext;
    if (splitmix(s) % 2 == 0) {
      std::string longName = w + " " + word(s) + " " + std::to_string(made);
      if (!ext.empty()) longName += ".txt";
      b.longName(longName);
    }
    std::string path = folder.empty() ? shortName : folder + "/" + shortName;
    const auto date = static_cast<uint16_t>(((5 + splitmix(s) % 20) << 9) | (1 << 5) | 1);
    const auto time = static_cast<uint16_t>(splitmix(s) % 0xBF7F);
    if (directory) {
      b.dir(path, date, time);
    } else {
      b.file(path, static_cast<uint32_t>(100 + splitmix(s) % 4000), date, time);
    }
    return path;
  };
  for (int k = 0; k < 2; ++k) add("", false);
  for (int d = 0; d < 4; ++d) {
    const std::string dir = add("", true);
    for (int k = 0; k < 10; ++k) add(dir, false);
    if (d == 0) {
      const std::string sub = add(dir, true);
      for (int k = 0; k < 3; ++k) add(sub, false);
    }
  }
  return fat::mustBuild(b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tree_pile DIR [COUNT [flat]]\n");
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
  const bool flat = argc > 3 && std::string(argv[3]) == "flat";
  std::filesystem::create_directories(argv[1]);
  try {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%05d.img", i);
      writeSparse(argv[1] + std::string(name), flat ? flatDiskette(i) : diskette(i));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tree_pile: %s\n", e.what());
    return 1;
  }
  return 0;
}
