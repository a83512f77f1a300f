# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/platform/diskette_drives.cpp
  src/platform/dos_files.cpp
  src/platform/record_file.cpp
  src/platform/screen_buffer.cpp
  src/platform/text_output.cpp
  src/platform/write_all.cpp
)
list(APPEND DK_TEST_SOURCES
  src/platform/diskette_drives_test.cpp
  src/platform/dos_files_test.cpp
  src/platform/record_file_test.cpp
  src/platform/screen_buffer_test.cpp
)
