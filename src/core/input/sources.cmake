# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/input/already_catalogued.cpp
  src/core/input/directory_scan.cpp
  src/core/input/diskette_rows.cpp
  src/core/input/diskette_listing.cpp
  src/core/input/dta_catalog.cpp
  src/core/input/dta_reader.cpp
  src/core/input/foreign_conversion.cpp
  src/core/input/read_directories.cpp
  src/core/input/volume_label_writer.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/input/directory_scan_test.cpp
  src/core/input/dta_catalog_test.cpp
  src/core/input/dta_reader_test.cpp
  src/core/input/foreign_conversion_test.cpp
  src/core/input/input_faults_test.cpp
  src/core/input/read_directories_interrupt_test.cpp
  src/core/input/read_directories_test.cpp
  src/core/input/read_directories_hash_test.cpp
  src/core/input/volume_label_writer_test.cpp
)
list(APPEND DK_TEST_SOURCES src/core/input/image_disk_catalog_test.cpp src/core/input/packed_diskettes_test.cpp)
