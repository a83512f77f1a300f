# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/platform/fat/fat_volume.cpp
  src/core/platform/fat/disk_medium.cpp
  src/core/platform/fat/image_disk.cpp
  src/core/platform/fat/lzss_huffman.cpp
  src/core/platform/fat/sector_image.cpp
  src/core/platform/fat/teledisk.cpp
  src/core/platform/fat/copyqm.cpp
  src/core/platform/fat/archive_library.cpp
  src/core/platform/fat/packed_image.cpp
  src/core/platform/fat/read_only_image.cpp
  src/core/platform/fat/root_directory.cpp
  src/core/platform/fat/label_update.cpp
  src/core/platform/fat/long_name.cpp
  src/core/platform/fat/directory_tree.cpp
  src/core/platform/fat/fat_table.cpp
  src/core/platform/fat/file_contents.cpp
  src/core/platform/fat/image_hashes.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/platform/fat/fat_volume_test.cpp
  src/core/platform/fat/disk_medium_test.cpp
  src/core/platform/fat/image_disk_test.cpp
  src/core/platform/fat/fat_peer_test.cpp
  src/core/platform/fat/teledisk_test.cpp
  src/core/platform/fat/lzss_huffman_test.cpp
  src/core/platform/fat/dsktrans_peer_test.cpp
  src/core/platform/fat/copyqm_test.cpp
  src/core/platform/fat/packed_image_test.cpp
  src/core/platform/fat/directory_tree_test.cpp
  src/core/platform/fat/long_name_test.cpp
  src/core/platform/fat/directory_tree_peer_test.cpp
  src/core/platform/fat/file_contents_test.cpp
  src/core/platform/fat/image_hashes_test.cpp
  src/core/platform/fat/content_hash_peer_test.cpp
)
