#pragma once
// Builds FAT12/FAT16 diskette images in memory: the test fixtures, the
// fuzzer's seeds, the benchmark's images and the sample diskettes (through
// tools/mkdiskette). Images are consistent as a checker sees them: FAT chains
// match the sizes, every subdirectory has its "." and ".." entries, both FATs
// agree. Raw and deliberately odd entries can be added for tests.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diskette/fat_layout.h"

namespace dk::fat {

// The PC diskette sizes. (Their names keep the k that every other
// enumerator goes without: a name cannot start with a digit.)
enum class DiskFormat { k160K, k180K, k320K, k360K, k720K, k1200K, k1440K, k2880K };

// "160K", "180K", "320K", "360K", "720K", "1.2M", "1.44M", "2.88M" (any case).
std::optional<DiskFormat> diskFormatNamed(std::string_view name);

// The 11 directory bytes of a short name "NAME.EXT" (also "." and ".."):
// up to 8 bytes before the first ".", up to 3 after it, blank-filled, taken
// as given (no case change, so tests can use any byte); a leading 0xE5 is
// stored as 0x05. nullopt for an empty or too long part.
std::optional<std::array<uint8_t, 11>> shortNameBytes(std::string_view name);

struct BuildResult {
  std::vector<uint8_t> image;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};

class ImageBuilder {
 public:
  explicit ImageBuilder(DiskFormat format);
  // A FAT16 volume of `totalSectors` sectors of 512 bytes.
  static ImageBuilder fat16(uint32_t totalSectors, uint32_t sectorsPerCluster, uint32_t rootEntries);

  // A DOS 1.x diskette: no parameter block, the format only in the FAT's media
  // byte. Only for 160K, 180K, 320K and 360K.
  ImageBuilder& withoutParameterBlock();
  // A DOS 2/3 boot sector: no extended boot record (no signature 0x29); the
  // bytes from 0x24 on are boot code.
  ImageBuilder& withoutExtendedBootRecord();
  ImageBuilder& serial(uint32_t value);
  // The label field of the extended boot record only (default "NO NAME").
  ImageBuilder& bootLabel(std::string_view label);

  // Entries are added in directory order. A path "GAMES/PAC.COM" puts an entry
  // into a subdirectory added before.
  ImageBuilder& label(std::string_view label, uint16_t date = 0, uint16_t time = 0,
                      uint8_t attributes = attr::kVolume);  // also sets the boot label
  ImageBuilder& file(std::string_view path, uint32_t size, uint16_t date, uint16_t time,
                     uint8_t attributes = attr::kArchive);
  ImageBuilder& dir(std::string_view path, uint16_t date, uint16_t time,
                    uint8_t attributes = attr::kDirectory);
  ImageBuilder& deleted(std::string_view name, uint32_t size = 0);  // a deleted root entry
  // Long-name slots (with the right checksum) in front of the next entry added.
  ImageBuilder& longName(std::string_view text);
  // A root slot exactly as given.
  ImageBuilder& rawEntry(const std::array<uint8_t, 32>& bytes);

  BuildResult build() const;

 private:
  struct Node;
  struct Layout {
    uint8_t media;
    uint32_t sectorsPerCluster, sectorsPerFat, rootEntries, totalSectors, sectorsPerTrack, heads;
    bool fat16;
  };
  ImageBuilder() = default;
  Node* parentFor(std::string_view path, std::string_view& leaf);
  void add(std::string_view path, Node node);

  Layout layout_{};
  bool parameterBlock_ = true;
  bool extendedRecord_ = true;
  uint32_t serial_ = 0x1985'0307;
  std::array<uint8_t, 11> bootLabel_{};
  std::string pendingLongName_;
  std::string error_;
  std::vector<Node> root_;
};

struct ImageBuilder::Node {
  enum class Kind { File, Dir, Raw } kind = Kind::File;
  std::array<uint8_t, 32> entry{};  // the directory entry, cluster filled at build
  std::string longName;             // long-name slots in front of it
  std::vector<Node> children;       // of a directory
};

}  // namespace dk::fat
