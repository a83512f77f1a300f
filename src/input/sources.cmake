# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/input/read_directories.cpp
)
list(APPEND DK_TEST_SOURCES
  src/input/read_directories_test.cpp
)
