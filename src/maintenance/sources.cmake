# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/maintenance/catalog_check.cpp
  src/maintenance/concatenate_catalogs.cpp
  src/maintenance/copy_descriptions.cpp
  src/maintenance/describe_entries.cpp
  src/maintenance/entry_search.cpp
  src/maintenance/held_values.cpp
  src/maintenance/mark_erase.cpp
)
list(APPEND DK_TEST_SOURCES
  src/maintenance/concatenate_catalogs_test.cpp
  src/maintenance/copy_descriptions_test.cpp
  src/maintenance/describe_entries_test.cpp
  src/maintenance/entry_search_test.cpp
  src/maintenance/held_values_test.cpp
  src/maintenance/maintenance_faults_test.cpp
  src/maintenance/mark_erase_test.cpp
)
