#pragma once
// Packs files into archives in memory with libarchive's writer, for tests and
// the fuzz seeds: .zip, .7z, .tar, .tar.gz, and a .gz of one file. Also a
// CopyQM (.CQM) twin of a raw image, since no archive of old diskettes is
// complete without one.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace dk::fat {

enum class ArchiveKind { Zip, SevenZip, Tar, TarGz, Gzip, Bzip2, Xz };

// The archive holding the members {name, bytes} in the order given (a name
// may hold folders: "DISKS/OLD/C.IMG"). Gzip, Bzip2 and Xz pack the first member alone.
// `stored`: a .zip keeps its members uncompressed (so a test can damage one).
std::vector<uint8_t> packArchive(ArchiveKind kind,
                                 const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                                 bool stored = false);

// A tar entry that is no regular file.
struct SpecialMember {
  enum class Kind { SymbolicLink, HardLink, Fifo, CharacterDevice, Folder };
  std::string name;
  Kind kind;
};

// A tar of `members`, then the `specials`.
std::vector<uint8_t> packTar(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
                             const std::vector<SpecialMember>& specials);

// The CopyQM twin of a raw image of a standard geometry (empty for another
// size), holding the first `storedCylinders` cylinders (0: all of them).
std::vector<uint8_t> copyQmTwin(std::span<const uint8_t> raw, uint32_t storedCylinders = 0);

}  // namespace dk::fat
