/*
 * Cuts the catalog's records into diskettes at each volume-label record, hashes each group with
 * 64-bit FNV-1a, then numbers equal hashes in catalog order. The digest runs the same hash over
 * the resulting fingerprints.
 */
#include "deep_index/diskette_key.h"

#include <unordered_map>

namespace dk {

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

void mix(uint64_t& h, std::string_view bytes) {
  for (char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= kFnvPrime;
  }
}

// Low byte first by shifting, so the hash doesn't depend on the machine's byte order.
void mix(uint64_t& h, uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    h ^= static_cast<uint8_t>(value >> (8 * i));
    h *= kFnvPrime;
  }
}

}  // namespace

uint64_t disketteFingerprint(std::span<const CatalogRecord> entries) {
  uint64_t h = kFnvOffset;
  for (const CatalogRecord& r : entries) {
    // Other fields or another order here would give new fingerprints, and trees stored under the
    // old ones would lose their diskettes.
    mix(h, r.view(field::fileIdentity));
    mix(h, r.view(field::volumeLabel));
  }
  return h;
}

std::vector<DisketteKey> keysOfFingerprints(std::span<const uint64_t> fingerprints) {
  std::vector<DisketteKey> keys;
  keys.reserve(fingerprints.size());
  std::unordered_map<uint64_t, int> seen;
  // A new fingerprint starts from zero: 7, 9, 7 get occurrences 1, 1, 2.
  for (uint64_t f : fingerprints) keys.push_back({f, ++seen[f]});
  return keys;
}

std::vector<DisketteKey> disketteKeys(std::span<const CatalogRecord> entries) {
  std::vector<uint64_t> fingerprints;
  size_t first = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].isEndRecord()) break;
    if (!entries[i].isVolumeLabelRecord()) continue;
    // The label closes its own group: with first 0 and a label at 2, records 0 to 2 are hashed and
    // the next diskette starts at 3.
    fingerprints.push_back(disketteFingerprint(entries.subspan(first, i + 1 - first)));
    first = i + 1;
  }
  return keysOfFingerprints(fingerprints);
}

uint64_t catalogDigest(std::span<const DisketteKey> keys) {
  uint64_t h = kFnvOffset;
  for (const DisketteKey& k : keys) mix(h, k.fingerprint);
  // Occurrences are left out, as they follow from the fingerprints' order.
  mix(h, static_cast<uint64_t>(keys.size()));
  return h;
}

}  // namespace dk
