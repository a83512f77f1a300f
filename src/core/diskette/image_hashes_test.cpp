// An image's own hashes where its medium cannot give every byte: a sector
// image with a missing sector gives no sector hash, and says where; the
// stored bytes still hash. A host file that cannot be opened is named.
#include "diskette/image_hashes.h"

#include <gtest/gtest.h>

#include "diskette/sector_image.h"

namespace dk::fat {
namespace {

TEST(ImageHashes, AMissingSectorGivesNoSectorHashAndSaysWhere) {
  SectorImage image;
  image.bytes.assign(size_t{40} * 512, 0xE5);
  image.readable.assign(40, 1);
  const std::vector<uint8_t> stored(1000, 7);
  {
    SectorImageMedium whole(image);
    const ImageHashes h = decodedImageHashes(stored, whole);
    ASSERT_TRUE(h.sectors);
    EXPECT_EQ(*h.sectors, hashing::hashBytes(image.bytes));
    EXPECT_FALSE(h.sectorsUnreadableAt);
  }
  image.readable[37] = 0;  // in the first 64 KiB piece read, past its first sector
  SectorImageMedium missing(image);
  const ImageHashes h = decodedImageHashes(stored, missing);
  EXPECT_FALSE(h.sectors);
  ASSERT_TRUE(h.sectorsUnreadableAt);
  EXPECT_EQ(*h.sectorsUnreadableAt, 37u * 512);
  ASSERT_TRUE(h.stored);
  EXPECT_EQ(*h.stored, hashing::hashBytes(stored));
  EXPECT_FALSE(rawImageHashes(missing).stored);
}

TEST(ImageHashes, AHostFileThatCannotBeOpenedIsNamed) {
  const HostFileHash h = hashHostFile("/nonexistent/dirkeep/image.img");
  EXPECT_FALSE(h.status.isOk());
  EXPECT_NE(h.status.message().find("/nonexistent/dirkeep/image.img"), std::string::npos);
}

}  // namespace
}  // namespace dk::fat
