# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/listing/entry_line.cpp
  src/listing/filename_listing.cpp
  src/listing/listing.cpp
  src/listing/listing_command.cpp
  src/listing/printer_sink.cpp
  src/listing/program_listing.cpp
  src/listing/screen_sink.cpp
  src/listing/volume_label_listing.cpp
)
list(APPEND DK_TEST_SOURCES
  src/listing/entry_line_test.cpp
  src/listing/listing_command_test.cpp
  src/listing/listing_test.cpp
  src/listing/printer_sink_test.cpp
)
