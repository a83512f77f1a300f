/*
 * Flattens the roms of all DATs into one numbered list and threads linked chains through it, one
 * set for each kind of digest, kept as arrays of rom numbers beside the maps. A lookup takes the
 * head of a chain from a map and walks it until a rom agrees with all that is known of the image.
 * The constructor builds everything; lookups change nothing.
 */
#include "dat/dat_matcher.h"

namespace dk {

namespace {

// Puts rom `at` at the head of the chain of its key; the first rom put in keeps kNone as its next
// and so ends the chain. With equal keys at 1 and 2, rom 2 goes in first, then next[1] becomes 2
// and the map holds 1.
template <typename Map, typename Key>
void chain(Map& map, std::vector<uint32_t>& next, const Key& key, uint32_t at) {
  // Built from the last rom to the first, each in front: chains run in order.
  auto [it, inserted] = map.try_emplace(key, at);
  if (!inserted) {
    next[at] = it->second;
    it->second = at;
  }
}

}  // namespace

DatIndex::DatIndex(const std::vector<Dat>& dats) : dats_(dats) {
  // The position in this list decides between roms that fit equally, so it must follow the order
  // of the DATs, their games and their roms.
  for (uint32_t d = 0; d < dats.size(); ++d)
    for (uint32_t g = 0; g < dats[d].games.size(); ++g)
      for (uint32_t r = 0; r < dats[d].games[g].roms.size(); ++r) roms_.push_back({d, g, r});
  nextSha1_.assign(roms_.size(), kNone);
  nextMd5_.assign(roms_.size(), kNone);
  nextCrc_.assign(roms_.size(), kNone);
  for (size_t i = roms_.size(); i-- > 0;) {
    const DatRom& r = rom(roms_[i]);
    const auto at = static_cast<uint32_t>(i);
    if (r.hashes.sha1) chain(sha1_, nextSha1_, *r.hashes.sha1, at);
    if (r.hashes.md5) chain(md5_, nextMd5_, *r.hashes.md5, at);
    // A CRC32 is a key only together with a size, so a rom listed without one is not found by its
    // CRC32.
    if (r.hashes.crc32 && r.size) chain(crc_, nextCrc_, CrcKey{*r.hashes.crc32, *r.size}, at);
  }
}

// A value missing on either side is no disagreement; only two known values that differ rule a rom
// out.
bool DatIndex::fits(uint32_t at, const ImageForm& form) const {
  const DatRom& r = rom(roms_[at]);
  const ContentHashes& h = form.hashes;
  if (r.size && *r.size != form.size) return false;
  if (r.hashes.sha1 && h.sha1 && *r.hashes.sha1 != *h.sha1) return false;
  if (r.hashes.md5 && h.md5 && *r.hashes.md5 != *h.md5) return false;
  if (r.hashes.crc32 && h.crc32 && *r.hashes.crc32 != *h.crc32) return false;
  return true;
}

uint32_t DatIndex::firstFitting(uint32_t at, const std::vector<uint32_t>& next, const ImageForm& form) const {
  for (; at != kNone; at = next[at])
    if (fits(at, form)) return at;
  return kNone;
}

ImageMatch DatIndex::match(const CataloguedImage& image) const {
  struct Candidate {
    const ImageForm* form;
    MatchedForm which;
  };
  Candidate forms[2] = {{&image.stored, MatchedForm::Stored}, {nullptr, MatchedForm::Decoded}};
  if (image.decoded) forms[1].form = &*image.decoded;
  // Strength is the outer loop, so a decoded form's SHA-1 beats a stored form's CRC32; the stored
  // form goes first only at equal strength.
  for (const MatchedBy by : {MatchedBy::Sha1, MatchedBy::Md5, MatchedBy::Crc32AndSize}) {
    for (const Candidate& c : forms) {
      if (c.form == nullptr) continue;
      const ContentHashes& h = c.form->hashes;
      uint32_t found = kNone;
      if (by == MatchedBy::Sha1 && h.sha1) {
        if (const auto it = sha1_.find(*h.sha1); it != sha1_.end())
          found = firstFitting(it->second, nextSha1_, *c.form);
      } else if (by == MatchedBy::Md5 && h.md5) {
        if (const auto it = md5_.find(*h.md5); it != md5_.end())
          found = firstFitting(it->second, nextMd5_, *c.form);
      } else if (by == MatchedBy::Crc32AndSize && h.crc32) {
        if (const auto it = crc_.find(CrcKey{*h.crc32, c.form->size}); it != crc_.end())
          found = firstFitting(it->second, nextCrc_, *c.form);
      }
      // When no rom of a chain fits, found stays kNone and the search goes on to the other form
      // and then to weaker digests.
      if (found != kNone) return ImageMatch{by, c.which, roms_[found]};
    }
  }
  return {};
}

std::vector<ImageMatch> matchImages(const DatIndex& index, const std::vector<CataloguedImage>& images,
                                    MatchSummary& summary) {
  summary = {};
  std::vector<ImageMatch> out;
  out.reserve(images.size());
  for (const CataloguedImage& image : images) {
    const ImageMatch m = index.match(image);
    ++summary.images;
    // Each image counts once as known or unknown, and a known one under exactly one digest;
    // byDecodedForm overlaps those counts.
    if (!m.known()) {
      ++summary.unknown;
    } else {
      ++summary.known;
      if (m.by == MatchedBy::Sha1) ++summary.bySha1;
      if (m.by == MatchedBy::Md5) ++summary.byMd5;
      if (m.by == MatchedBy::Crc32AndSize) ++summary.byCrc32AndSize;
      if (m.form == MatchedForm::Decoded) ++summary.byDecodedForm;
    }
    out.push_back(m);
  }
  return out;
}

}  // namespace dk
