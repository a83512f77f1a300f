# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/catalog/catalog_record.cpp
  src/core/catalog/catalog.cpp
  src/core/catalog/catalog_file.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/catalog/catalog_record_test.cpp
  src/core/catalog/catalog_file_test.cpp
  src/core/catalog/catalog_test.cpp
  src/core/catalog/catalog_writers_test.cpp
)
