# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/platform/screen_buffer.cpp
  src/platform/diskette_drives.cpp
)
list(APPEND DK_TEST_SOURCES
  src/platform/screen_buffer_test.cpp
  src/platform/diskette_drives_test.cpp
)
