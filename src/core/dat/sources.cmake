# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/dat/cmp_dat_reader.cpp
  src/core/dat/dat_fields.cpp
  src/core/dat/dat_input.cpp
  src/core/dat/dat_matcher.cpp
  src/core/dat/dat_model.cpp
  src/core/dat/dat_reader.cpp
  src/core/dat/dat_writer.cpp
  src/core/dat/xml_dat_reader.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/dat/dat_matcher_test.cpp
  src/core/dat/dat_reader_test.cpp
  src/core/dat/dat_writer_test.cpp
)
