# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/catalog/catalog_record.cpp
  src/catalog/catalog.cpp
  src/catalog/catalog_file.cpp
  src/catalog/status.cpp
)
list(APPEND DK_TEST_SOURCES
  src/catalog/catalog_record_test.cpp
  src/catalog/catalog_file_test.cpp
  src/catalog/catalog_test.cpp
)
