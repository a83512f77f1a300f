# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/deep_index/host_vfs.cpp
  src/core/deep_index/diskette_key.cpp
  src/core/deep_index/deep_index.cpp
  src/core/deep_index/deep_index_find.cpp
  src/core/deep_index/exact_name_lookup.cpp
  src/core/deep_index/parallel_parts.cpp
  src/core/deep_index/deep_index_serials.cpp
  src/core/deep_index/deep_index_hash_find.cpp
  src/core/deep_index/indexed_tree.cpp
  src/core/deep_index/catalog_index.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/deep_index/catalog_index_test.cpp
  src/core/deep_index/deep_index_test.cpp
  src/core/deep_index/indexed_tree_test.cpp
  src/core/deep_index/deep_index_find_test.cpp
  src/core/deep_index/exact_name_lookup_test.cpp
  src/core/deep_index/deep_index_find_parts_test.cpp
  src/core/deep_index/parallel_parts_test.cpp
  src/core/deep_index/deep_index_hash_find_test.cpp
)
