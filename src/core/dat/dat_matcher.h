#pragma once
// Which DAT game a catalogued image is: every rom of the DATs given is
// indexed by SHA-1, by MD5 and by CRC32 with size, and an image is looked up
// by its strongest digest first. An image may be known in two forms (the
// bytes as stored, and the sector image an ImageDisk, TeleDisk or CopyQM file
// decodes to), since DAT files list either; both are tried at each strength.
//
// A rom found by one digest is taken only when nothing else known of both
// disagrees: a rom with the MD5 of the image but another SHA-1 or size is not
// it. Where several roms fit, the first one wins, in the order of the DATs
// as given and of the games within each.
//
// The index holds three hash maps and twelve bytes per rom; it refers to the
// DATs, which must outlive it.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dat/dat_model.h"

namespace dk {

struct ImageForm {
  uint64_t size = 0;
  ContentHashes hashes;
};

struct CataloguedImage {
  ImageForm stored;
  std::optional<ImageForm> decoded;
};

enum class MatchedBy { Unknown, Sha1, Md5, Crc32AndSize };
enum class MatchedForm { Stored, Decoded };

// A rom of the DATs: which DAT, which game in it, which rom of that game.
struct DatRomRef {
  uint32_t dat = 0;
  uint32_t game = 0;
  uint32_t rom = 0;
};

struct ImageMatch {
  MatchedBy by = MatchedBy::Unknown;
  MatchedForm form = MatchedForm::Stored;  // the form that matched
  DatRomRef rom;                           // set when known
  bool known() const { return by != MatchedBy::Unknown; }
};

struct MatchSummary {
  size_t images = 0;
  size_t known = 0;
  size_t unknown = 0;
  size_t bySha1 = 0;
  size_t byMd5 = 0;
  size_t byCrc32AndSize = 0;
  size_t byDecodedForm = 0;  // of the known, those matched by their decoded sector image
};

class DatIndex {
 public:
  explicit DatIndex(const std::vector<Dat>& dats);
  explicit DatIndex(std::vector<Dat>&& dats) = delete;  // the DATs must outlive the index

  ImageMatch match(const CataloguedImage& image) const;

  const Dat& dat(DatRomRef at) const { return dats_[at.dat]; }
  const DatGame& game(DatRomRef at) const { return dats_[at.dat].games[at.game]; }
  const DatRom& rom(DatRomRef at) const { return game(at).roms[at.rom]; }
  size_t romCount() const { return roms_.size(); }

 private:
  struct DigestHash {
    template <size_t N>
    size_t operator()(const std::array<uint8_t, N>& d) const {
      size_t h = 0;
      for (size_t i = 0; i < sizeof h; ++i) h = h << 8 | d[i];
      return h;
    }
  };
  struct CrcKey {
    uint32_t crc;
    uint64_t size;
    bool operator==(const CrcKey&) const = default;
  };
  struct CrcKeyHash {
    size_t operator()(const CrcKey& k) const {
      return k.crc ^ static_cast<size_t>(k.size * 0x9E3779B97F4A7C15u);
    }
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  // The first rom of a chain that agrees with `form`, or kNone.
  uint32_t firstFitting(uint32_t at, const std::vector<uint32_t>& next, const ImageForm& form) const;
  bool fits(uint32_t at, const ImageForm& form) const;

  const std::vector<Dat>& dats_;
  std::vector<DatRomRef> roms_;
  // Each map gives the first rom of a key; the chains the next of the same key.
  std::unordered_map<Sha1Digest, uint32_t, DigestHash> sha1_;
  std::unordered_map<Md5Digest, uint32_t, DigestHash> md5_;
  std::unordered_map<CrcKey, uint32_t, CrcKeyHash> crc_;
  std::vector<uint32_t> nextSha1_, nextMd5_, nextCrc_;
};

// Each image's match, in the order given, and the counts of them all.
std::vector<ImageMatch> matchImages(const DatIndex& index, const std::vector<CataloguedImage>& images,
                                    MatchSummary& summary);

}  // namespace dk
