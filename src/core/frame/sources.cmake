# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/frame/close_files.cpp
  src/core/frame/console.cpp
  src/core/frame/keyboard.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/frame/console_test.cpp
  src/core/frame/keyboard_test.cpp
)
