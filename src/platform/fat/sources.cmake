# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/platform/fat/fat_volume.cpp
  src/platform/fat/disk_medium.cpp
  src/platform/fat/image_disk.cpp
  src/platform/fat/root_directory.cpp
  src/platform/fat/label_update.cpp
)
# The image builder, manifests and peer tools serve tests, tools and benchmarks.
list(APPEND DK_TESTING_SOURCES
  src/platform/fat/image_builder.cpp
  src/platform/fat/manifest.cpp
  src/platform/fat/image_disk_builder.cpp
  src/platform/fat/fixture_support.h
  src/platform/fat/peer_tools.h
)
list(APPEND DK_TEST_SOURCES
  src/platform/fat/fat_volume_test.cpp
  src/platform/fat/disk_medium_test.cpp
  src/platform/fat/image_disk_test.cpp
  src/platform/fat/image_builder_test.cpp
  src/platform/fat/fat_peer_test.cpp
  src/platform/fat/manifest_test.cpp
)
