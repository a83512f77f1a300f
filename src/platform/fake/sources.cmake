# Sources of this folder, relative to the top of the tree.
list(APPEND DK_TESTING_SOURCES
  src/platform/fake/fake_platform.cpp
  src/platform/fake/test_machine.cpp
)
list(APPEND DK_TEST_SOURCES
)
