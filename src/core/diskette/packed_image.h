#pragma once
// Diskette images packed in archives: a .gz (or .bz2, .xz) holding one image,
// or a .zip, .7z or .tar (also compressed) holding any number, in folders or
// not. The archive is read through a Medium (its bytes wherever they are),
// once from its start to its end: its members are handed out one at a time in
// the order the archive holds them, each unpacked into memory, never onto the
// host, so a member's name never becomes a host path. libarchive reads the
// container formats.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diskette/medium.h"
#include "platform/status.h"

namespace dk::fat {

// Whether a file name ends like a diskette image (.img .ima .dsk .vfd .flp
// .imd .td0 .cqm, any case), or like an archive that may hold them (.zip .7z
// .tar .gz .tgz .bz2 .xz).
bool hasImageExtension(std::string_view name);
bool hasPackedExtension(std::string_view name);

// Whether the bytes start as a packed file does: gzip, bzip2, xz, zip, 7z,
// or a tar (its header's "ustar" at 257 needs the first 262 bytes).
bool looksPacked(std::span<const uint8_t> start);

// Why libarchive cannot be loaded ("" when it is).
std::string archiveLibraryProblem();

// One member of an archive named as a diskette image.
struct PackedMember {
  std::string name;  // "" for the one image of a file packed alone; folders included ("DISKS/GAME1.IMG")
  // Ok: `bytes` hold the member whole. Otherwise, the message saying why
  // not, without the member's name:
  //   ImageTooLarge  it unpacks past kMaxUnpackedBytes ("unpacks to more than 16 MB - not read")
  //   Damaged        its data is damaged (a bad CRC, a truncated stream): libarchive's reason
  //   FileFailure NotAFile  a link, device, FIFO or socket named as an image: skipped
  Status status;
  std::vector<uint8_t> bytes;
};

class PackedReader {
 public:
  // Opens the archive `file` holds and reads its first header. Null with
  // `status` NoLibrary (libarchive cannot be loaded: why) or Damaged (no
  // archive libarchive can read, with its reason).
  static std::unique_ptr<PackedReader> open(std::unique_ptr<Medium> file, Status& status);
  ~PackedReader();
  PackedReader(const PackedReader&) = delete;
  PackedReader& operator=(const PackedReader&) = delete;

  // The next member named as a diskette image (a regular file whose name
  // ends like one, or the file packed alone), its bytes unpacked; members of
  // other names are passed over. False at the end of the archive, or where
  // it can be read no further: then end() says which.
  bool next(PackedMember& member);
  // Ok after the last member; else why the rest could not be read: Damaged
  // with libarchive's reason, ImageTooLarge (more members, or more bytes to
  // walk, than any pile of diskettes), or the file's read failure.
  const Status& end() const { return end_; }
  // How many more members are named as images, walked over without being
  // handed out (only as far as the archive can be read).
  size_t countRest();
  // Whether the archive is a file packed alone (a .gz of one image).
  bool single() const;

 private:
  friend PackedMember unpackImage(Medium& file, const std::string& name);
  struct State;
  explicit PackedReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  Status end_;
};

// The member named `name` of the archive `file` holds ("" for a file packed
// alone; the first member of that name where there are several), read as
// PackedReader hands it out; NotFound ("no such diskette image in the
// archive") when there is none, or the archive's failure.
PackedMember unpackImage(Medium& file, const std::string& name);

}  // namespace dk::fat
