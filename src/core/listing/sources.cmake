# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/listing/entry_line.cpp
  src/core/listing/filename_listing.cpp
  src/core/listing/listing.cpp
  src/core/listing/listing_command.cpp
  src/core/listing/printer_sink.cpp
  src/core/listing/program_listing.cpp
  src/core/listing/screen_sink.cpp
  src/core/listing/volume_label_listing.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/listing/entry_line_test.cpp
  src/core/listing/listing_command_test.cpp
  src/core/listing/listing_test.cpp
  src/core/listing/printer_sink_test.cpp
)
