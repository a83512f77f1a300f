# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/platform/dos_files.cpp
  src/core/platform/host_clock.cpp
  src/core/platform/host_files.cpp
  src/core/platform/file_stamp.cpp
  src/core/platform/record_file.cpp
  src/core/platform/screen_buffer.cpp
  src/core/platform/status.cpp
  src/core/platform/text_output.cpp
  src/core/platform/write_all.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/platform/dos_files_test.cpp
  src/core/platform/record_file_test.cpp
  src/core/platform/screen_buffer_test.cpp
  src/core/platform/write_all_test.cpp
)
