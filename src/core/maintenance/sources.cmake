# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/maintenance/catalog_check.cpp
  src/core/maintenance/concatenate_catalogs.cpp
  src/core/maintenance/copy_descriptions.cpp
  src/core/maintenance/describe_entries.cpp
  src/core/maintenance/entry_search.cpp
  src/core/maintenance/held_values.cpp
  src/core/maintenance/index_notice.cpp
  src/core/maintenance/mark_erase.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/maintenance/concatenate_catalogs_test.cpp
  src/core/maintenance/copy_descriptions_test.cpp
  src/core/maintenance/describe_entries_test.cpp
  src/core/maintenance/entry_search_test.cpp
  src/core/maintenance/held_values_test.cpp
  src/core/maintenance/maintenance_faults_test.cpp
  src/core/maintenance/mark_erase_test.cpp
  src/core/maintenance/rewrite_trees_test.cpp
)
