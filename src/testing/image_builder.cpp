#include "image_builder.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace dk::fat {

namespace {

constexpr uint32_t kSector = 512;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

uint8_t longNameChecksum(const uint8_t* name) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
  return sum;
}

// The long-name slots for `text` in front of the entry named `shortName`,
// in directory order (the last piece first).
std::vector<std::array<uint8_t, 32>> longNameSlots(const std::string& text, const uint8_t* shortName) {
  std::vector<uint16_t> units(text.begin(), text.end());
  for (uint16_t& u : units) u &= 0xFF;
  const size_t pieces = (units.size() + 12) / 13;
  units.push_back(0);
  while (units.size() < pieces * 13) units.push_back(0xFFFF);
  static constexpr size_t kCharAt[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::vector<std::array<uint8_t, 32>> slots;
  for (size_t n = pieces; n >= 1; --n) {
    std::array<uint8_t, 32> s{};
    s[0] = static_cast<uint8_t>(n | (n == pieces ? 0x40 : 0));
    s[11] = attr::kLongName;
    s[13] = longNameChecksum(shortName);
    for (size_t k = 0; k < 13; ++k) put16(&s[kCharAt[k]], units[(n - 1) * 13 + k]);
    slots.push_back(s);
  }
  return slots;
}

void setFatEntry(std::vector<uint8_t>& fat, bool fat16, uint32_t n, uint32_t value) {
  if (fat16) {
    put16(&fat[static_cast<size_t>(n) * 2], static_cast<uint16_t>(value));
    return;
  }
  const size_t off = n + n / 2;
  if (n % 2 == 0) {
    fat[off] = static_cast<uint8_t>(value);
    fat[off + 1] = static_cast<uint8_t>((fat[off + 1] & 0xF0) | ((value >> 8) & 0x0F));
  } else {
    fat[off] = static_cast<uint8_t>((fat[off] & 0x0F) | ((value & 0x0F) << 4));
    fat[off + 1] = static_cast<uint8_t>(value >> 4);
  }
}

std::array<uint8_t, 11> labelBytes(std::string_view label) {
  std::array<uint8_t, 11> b;
  b.fill(' ');
  for (size_t i = 0; i < label.size() && i < 11; ++i) b[i] = static_cast<uint8_t>(label[i]);
  return b;
}

}  // namespace

std::optional<DiskFormat> diskFormatNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, DiskFormat> kNames[] = {
      {"160K", DiskFormat::k160K},   {"180K", DiskFormat::k180K},   {"320K", DiskFormat::k320K},
      {"360K", DiskFormat::k360K},   {"720K", DiskFormat::k720K},   {"1.2M", DiskFormat::k1200K},
      {"1.44M", DiskFormat::k1440K}, {"2.88M", DiskFormat::k2880K},
  };
  const std::string u = upper(name);
  for (const auto& [n, f] : kNames)
    if (u == n) return f;
  return std::nullopt;
}

std::optional<std::array<uint8_t, 11>> shortNameBytes(std::string_view name) {
  std::array<uint8_t, 11> b;
  b.fill(' ');
  if (name == "." || name == "..") {
    for (size_t i = 0; i < name.size(); ++i) b[i] = '.';
    return b;
  }
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return std::nullopt;
  for (size_t i = 0; i < base.size(); ++i) b[i] = static_cast<uint8_t>(base[i]);
  for (size_t i = 0; i < ext.size(); ++i) b[8 + i] = static_cast<uint8_t>(ext[i]);
  if (b[0] == dirent::kDeleted) b[0] = dirent::kE5Stand;
  return b;
}

ImageBuilder::ImageBuilder(DiskFormat format) {
  // media, sectors a cluster, sectors a FAT, root entries, total sectors, sectors a track, heads
  switch (format) {
    case DiskFormat::k160K:
      layout_ = {0xFE, 1, 1, 64, 320, 8, 1, false};
      break;
    case DiskFormat::k180K:
      layout_ = {0xFC, 1, 2, 64, 360, 9, 1, false};
      break;
    case DiskFormat::k320K:
      layout_ = {0xFF, 2, 1, 112, 640, 8, 2, false};
      break;
    case DiskFormat::k360K:
      layout_ = {0xFD, 2, 2, 112, 720, 9, 2, false};
      break;
    case DiskFormat::k720K:
      layout_ = {0xF9, 2, 3, 112, 1440, 9, 2, false};
      break;
    case DiskFormat::k1200K:
      layout_ = {0xF9, 1, 7, 224, 2400, 15, 2, false};
      break;
    case DiskFormat::k1440K:
      layout_ = {0xF0, 1, 9, 224, 2880, 18, 2, false};
      break;
    case DiskFormat::k2880K:
      layout_ = {0xF0, 2, 9, 240, 5760, 36, 2, false};
      break;
  }
  bootLabel_ = labelBytes("NO NAME");
}

ImageBuilder ImageBuilder::fat16(uint32_t totalSectors, uint32_t sectorsPerCluster, uint32_t rootEntries) {
  ImageBuilder b;
  b.layout_ = {0xF8, sectorsPerCluster, 1, rootEntries, totalSectors, 32, 64, true};
  b.bootLabel_ = labelBytes("NO NAME");
  const uint32_t rootSectors = (rootEntries * 32 + kSector - 1) / kSector;
  // Grow the FAT until it covers the clusters left beside it.
  for (uint32_t spf = 1; spf < 256; ++spf) {
    const uint32_t firstData = 1 + 2 * spf + rootSectors;
    if (firstData >= totalSectors) break;
    const uint32_t clusters = (totalSectors - firstData) / sectorsPerCluster;
    if (static_cast<uint64_t>(spf) * kSector / 2 >= clusters + 2) {
      b.layout_.sectorsPerFat = spf;
      break;
    }
  }
  return b;
}

ImageBuilder& ImageBuilder::withoutParameterBlock() {
  parameterBlock_ = false;
  extendedRecord_ = false;
  if (layout_.rootEntries > 112 || layout_.totalSectors > 720) error_ = "DOS 1.x diskettes are 160K to 360K";
  return *this;
}

ImageBuilder& ImageBuilder::withoutExtendedBootRecord() {
  extendedRecord_ = false;
  return *this;
}

ImageBuilder& ImageBuilder::serial(uint32_t value) {
  serial_ = value;
  return *this;
}

ImageBuilder& ImageBuilder::bootLabel(std::string_view label) {
  bootLabel_ = labelBytes(label);
  return *this;
}

ImageBuilder::Node* ImageBuilder::parentFor(std::string_view path, std::string_view& leaf) {
  std::vector<Node>* level = &root_;
  Node* parent = nullptr;
  size_t slash;
  while ((slash = path.find('/')) != std::string_view::npos) {
    const auto want = shortNameBytes(path.substr(0, slash));
    Node* found = nullptr;
    for (Node& n : *level)
      if (n.kind == Node::Kind::Dir && want && std::equal(want->begin(), want->end(), n.entry.begin()))
        found = &n;
    if (!found) {
      if (error_.empty()) error_ = "no directory " + std::string(path.substr(0, slash));
      return nullptr;
    }
    parent = found;
    level = &found->children;
    path = path.substr(slash + 1);
  }
  leaf = path;
  return parent;
}

void ImageBuilder::add(std::string_view path, Node node) {
  std::string_view leaf;
  Node* parent = parentFor(path, leaf);
  if (!error_.empty()) return;
  if (node.kind != Node::Kind::Raw) {
    const auto name = shortNameBytes(leaf);
    if (!name) {
      error_ = "not an 8.3 name: " + std::string(leaf);
      return;
    }
    std::copy(name->begin(), name->end(), node.entry.begin());
  }
  node.longName = std::move(pendingLongName_);
  pendingLongName_.clear();
  (parent ? parent->children : root_).push_back(std::move(node));
}

ImageBuilder& ImageBuilder::label(std::string_view label, uint16_t date, uint16_t time, uint8_t attributes) {
  Node n;
  n.kind = Node::Kind::Raw;
  const auto b = labelBytes(label);
  std::copy(b.begin(), b.end(), n.entry.begin());
  n.entry[dirent::kAttr] = attributes;
  put16(&n.entry[dirent::kTime], time);
  put16(&n.entry[dirent::kDate], date);
  bootLabel_ = b;
  add("", std::move(n));
  return *this;
}

ImageBuilder& ImageBuilder::file(std::string_view path, uint32_t size, uint16_t date, uint16_t time,
                                 uint8_t attributes) {
  Node n;
  n.kind = Node::Kind::File;
  n.entry[dirent::kAttr] = attributes;
  put16(&n.entry[dirent::kTime], time);
  put16(&n.entry[dirent::kDate], date);
  put32(&n.entry[dirent::kSize], size);
  add(path, std::move(n));
  return *this;
}

ImageBuilder& ImageBuilder::dir(std::string_view path, uint16_t date, uint16_t time, uint8_t attributes) {
  Node n;
  n.kind = Node::Kind::Dir;
  n.entry[dirent::kAttr] = static_cast<uint8_t>(attributes | attr::kDirectory);
  put16(&n.entry[dirent::kTime], time);
  put16(&n.entry[dirent::kDate], date);
  add(path, std::move(n));
  return *this;
}

ImageBuilder& ImageBuilder::deleted(std::string_view name, uint32_t size) {
  Node n;
  n.kind = Node::Kind::Raw;
  const auto b = shortNameBytes(name);
  if (!b) {
    if (error_.empty()) error_ = "not an 8.3 name: " + std::string(name);
    return *this;
  }
  std::copy(b->begin(), b->end(), n.entry.begin());
  n.entry[0] = dirent::kDeleted;
  n.entry[dirent::kAttr] = attr::kArchive;
  put32(&n.entry[dirent::kSize], size);
  add("", std::move(n));
  return *this;
}

ImageBuilder& ImageBuilder::longName(std::string_view text) {
  pendingLongName_ = std::string(text);
  return *this;
}

ImageBuilder& ImageBuilder::rawEntry(const std::array<uint8_t, 32>& bytes) {
  Node n;
  n.kind = Node::Kind::Raw;
  n.entry = bytes;
  pendingLongName_.clear();
  root_.push_back(std::move(n));
  return *this;
}

BuildResult ImageBuilder::build() const {
  BuildResult r;
  if (!error_.empty()) {
    r.error = error_;
    return r;
  }
  const Layout& L = layout_;
  const uint32_t clusterBytes = L.sectorsPerCluster * kSector;
  const uint32_t rootSectors = (L.rootEntries * 32 + kSector - 1) / kSector;
  const uint32_t firstData = 1 + 2 * L.sectorsPerFat + rootSectors;
  if (firstData >= L.totalSectors) {
    r.error = "no room for data";
    return r;
  }
  const uint32_t clusterCount = (L.totalSectors - firstData) / L.sectorsPerCluster;
  std::vector<uint8_t> img(static_cast<size_t>(L.totalSectors) * kSector, 0);
  std::vector<uint8_t> fat(static_cast<size_t>(L.sectorsPerFat) * kSector, 0);
  const uint32_t endOfChain = L.fat16 ? 0xFFFF : 0xFFF;
  setFatEntry(fat, L.fat16, 0, (L.fat16 ? 0xFF00u : 0xF00u) | L.media);
  setFatEntry(fat, L.fat16, 1, endOfChain);

  uint32_t nextCluster = 2;
  auto allocate = [&](uint32_t count) -> uint32_t {
    if (count == 0) return 0;
    if (nextCluster - 2 + count > clusterCount) return UINT32_MAX;
    const uint32_t first = nextCluster;
    for (uint32_t k = 0; k < count; ++k)
      setFatEntry(fat, L.fat16, first + k, k + 1 == count ? endOfChain : first + k + 1);
    nextCluster += count;
    return first;
  };
  auto clusterOffset = [&](uint32_t c) {
    return (static_cast<size_t>(firstData) + static_cast<size_t>(c - 2) * L.sectorsPerCluster) * kSector;
  };
  auto slotsOf = [](const std::vector<Node>& nodes) {
    size_t n = 0;
    for (const Node& c : nodes) n += 1 + (c.longName.size() + 12) / 13 * (c.longName.empty() ? 0 : 1);
    return n;
  };

  // Writes the entries of `nodes` from `out` on; `self`/`parent` are the clusters of a subdirectory.
  std::function<bool(const std::vector<Node>&, uint8_t*, size_t, uint32_t)> writeDir;
  writeDir = [&](const std::vector<Node>& nodes, uint8_t* out, size_t capacity, uint32_t self) -> bool {
    if (slotsOf(nodes) > capacity) {
      r.error = "directory full";
      return false;
    }
    size_t slot = 0;
    for (const Node& n : nodes) {
      std::array<uint8_t, 32> e = n.entry;
      if (n.kind == Node::Kind::File) {
        const uint32_t size = get32(&e[dirent::kSize]);
        const uint32_t first = allocate((size + clusterBytes - 1) / clusterBytes);
        if (first == UINT32_MAX) {
          r.error = "diskette full";
          return false;
        }
        put16(&e[dirent::kCluster], static_cast<uint16_t>(first));
        // File contents: a pattern, so that the data area is not blank.
        for (uint32_t k = 0; k < size; ++k)
          img[clusterOffset(first) + k] = static_cast<uint8_t>(e[0] + k * 7);
      } else if (n.kind == Node::Kind::Dir) {
        const size_t slots = 2 + slotsOf(n.children);
        const uint32_t count =
            std::max<uint32_t>(1, static_cast<uint32_t>((slots * 32 + clusterBytes - 1) / clusterBytes));
        const uint32_t first = allocate(count);
        if (first == UINT32_MAX) {
          r.error = "diskette full";
          return false;
        }
        put16(&e[dirent::kCluster], static_cast<uint16_t>(first));
        uint8_t* d = &img[clusterOffset(first)];
        for (size_t k = 0; k < 2; ++k) {
          uint8_t* s = d + k * 32;
          std::memset(s, ' ', 11);
          std::memset(s, '.', k + 1);
          s[dirent::kAttr] = attr::kDirectory;
          std::memcpy(s + dirent::kTime, &e[dirent::kTime], 4);
          put16(s + dirent::kCluster, static_cast<uint16_t>(k == 0 ? first : self));
        }
        if (!writeDir(n.children, d + 64, count * clusterBytes / 32 - 2, first)) return false;
      }
      if (!n.longName.empty()) {
        for (const auto& s : longNameSlots(n.longName, e.data()))
          std::memcpy(out + 32 * slot++, s.data(), 32);
      }
      std::memcpy(out + 32 * slot++, e.data(), 32);
    }
    return true;
  };
  const size_t rootOffset = static_cast<size_t>(1 + 2 * L.sectorsPerFat) * kSector;
  if (!writeDir(root_, &img[rootOffset], L.rootEntries, 0)) {
    r.image.clear();
    return r;
  }
  for (int copy = 0; copy < 2; ++copy)
    std::memcpy(&img[static_cast<size_t>(1 + copy * L.sectorsPerFat) * kSector], fat.data(), fat.size());

  uint8_t* b = img.data();
  if (parameterBlock_) {
    b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a fixed 8-byte field, blank-padded, no NUL
    std::memcpy(b + bpb::kOemName, "DIRKEEP ", 8);
    put16(b + bpb::kBytesPerSector, kSector);
    b[bpb::kSectorsPerCluster] = static_cast<uint8_t>(L.sectorsPerCluster);
    put16(b + bpb::kReservedSectors, 1);
    b[bpb::kFatCount] = 2;
    put16(b + bpb::kRootEntries, static_cast<uint16_t>(L.rootEntries));
    if (L.totalSectors < 65536)
      put16(b + bpb::kTotalSectors16, static_cast<uint16_t>(L.totalSectors));
    else
      put32(b + bpb::kTotalSectors32, L.totalSectors);
    b[bpb::kMedia] = L.media;
    put16(b + bpb::kSectorsPerFat, static_cast<uint16_t>(L.sectorsPerFat));
    put16(b + bpb::kSectorsPerTrack, static_cast<uint16_t>(L.sectorsPerTrack));
    put16(b + bpb::kHeads, static_cast<uint16_t>(L.heads));
    if (extendedRecord_) {
      b[bpb::kSignature] = bpb::kExtendedSignature;
      put32(b + bpb::kSerial, serial_);
      std::memcpy(b + bpb::kLabel, bootLabel_.data(), 11);
      // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a fixed 8-byte field, blank-padded, no NUL
      std::memcpy(b + bpb::kFsType, L.fat16 ? "FAT16   " : "FAT12   ", 8);
    } else {
      // An older boot sector: boot code follows the parameter block directly.
      for (size_t i = bpb::kDriveNumber; i < bpb::kBootSignature; ++i)
        b[i] = static_cast<uint8_t>(i * 29 + 7);
      if (b[bpb::kSignature] == bpb::kExtendedSignature) b[bpb::kSignature] = 0x90;
    }
    b[bpb::kBootSignature] = 0x55, b[bpb::kBootSignature + 1] = 0xAA;
  } else {
    // DOS 1.x: a jump and boot code, no parameter block.
    b[0] = 0xEB, b[1] = 0x2F;
    for (size_t i = 0x31; i < 0x1A0; ++i) b[i] = static_cast<uint8_t>(i * 13 + 5);
  }
  r.image = std::move(img);
  return r;
}

}  // namespace dk::fat
