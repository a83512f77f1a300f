# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/catalog_dialogue/catalog_dialogue.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/catalog_dialogue/catalog_dialogue_test.cpp
)
