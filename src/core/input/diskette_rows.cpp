#include "input/diskette_rows.h"

namespace dk {

DisketteRows disketteRows(const DisketteRead& disk, const DisketteListing& listing,
                          const std::string& label) {
  DisketteRows rows;
  rows.records = disketteEntries(listing.entries, label);
  rows.tree = indexedDiskette(disk.volume, disk.tree, {disk.image, disk.member}, label, timeOfReading());
  if (disk.hashed) addContents(rows.tree, disk.contents, disk.imageHashes);
  return rows;
}

}  // namespace dk
