# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/input/read_directories.cpp
)
list(APPEND DK_TEST_SOURCES
  src/input/read_directories_test.cpp
)
# Until the directory scan and the label writer are in the tree, the test
# binary links against stand-ins that are never called.
if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/directory_scan.cpp OR
   NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/volume_label_writer.cpp)
  list(APPEND DK_TEST_SOURCES src/input/link_stand_ins_test.cpp)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/directory_scan.cpp)
    set_source_files_properties(src/input/link_stand_ins_test.cpp PROPERTIES
      COMPILE_DEFINITIONS DK_HAVE_DIRECTORY_SCAN)
  elseif(EXISTS ${CMAKE_CURRENT_LIST_DIR}/volume_label_writer.cpp)
    set_source_files_properties(src/input/link_stand_ins_test.cpp PROPERTIES
      COMPILE_DEFINITIONS DK_HAVE_LABEL_WRITER)
  endif()
endif()
