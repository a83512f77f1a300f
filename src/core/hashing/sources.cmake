# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/hashing/content_hash.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/hashing/content_hash_test.cpp
)
