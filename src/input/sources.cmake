# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/input/directory_scan.cpp
  src/input/diskette_listing.cpp
  src/input/dta_catalog.cpp
  src/input/dta_reader.cpp
  src/input/foreign_conversion.cpp
  src/input/read_directories.cpp
  src/input/volume_label_writer.cpp
)
list(APPEND DK_TEST_SOURCES
  src/input/directory_scan_test.cpp
  src/input/dta_catalog_test.cpp
  src/input/dta_reader_test.cpp
  src/input/foreign_conversion_test.cpp
  src/input/input_faults_test.cpp
  src/input/read_directories_test.cpp
  src/input/volume_label_writer_test.cpp
)
list(APPEND DK_TEST_SOURCES src/input/image_disk_catalog_test.cpp)
