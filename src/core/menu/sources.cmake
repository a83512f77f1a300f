# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/menu/main_menu.cpp
  src/core/menu/startup.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/menu/error_cause_test.cpp
  src/core/menu/startup_test.cpp
)
