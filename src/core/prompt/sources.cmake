# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/prompt/keyboard_help.cpp
  src/core/prompt/prompt_field.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/prompt/prompt_field_test.cpp
)
