# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/sort/shell_sort.cpp
  src/core/sort/sort_index.cpp
  src/core/sort/sort_timing.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/sort/shell_sort_test.cpp
  src/core/sort/sort_index_test.cpp
)
