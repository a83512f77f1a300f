# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/text/text.cpp
  src/core/text/cp437.cpp
  src/core/text/name_pattern.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/text/cp437_test.cpp
  src/core/text/name_pattern_test.cpp
)
