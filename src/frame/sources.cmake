# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/frame/close_files.cpp
  src/frame/console.cpp
  src/frame/keyboard.cpp
  src/frame/main_menu.cpp
  src/frame/startup.cpp
)
list(APPEND DK_TEST_SOURCES
  src/frame/console_test.cpp
  src/frame/keyboard_test.cpp
  src/frame/startup_test.cpp
)
