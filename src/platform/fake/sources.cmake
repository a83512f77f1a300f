# Sources of this folder, relative to the top of the tree.
list(APPEND DK_TESTING_SOURCES
  src/platform/fake/catalog_invariants.cpp
  src/platform/fake/command_scenarios.cpp
  src/platform/fake/fake_platform.cpp
  src/platform/fake/fault_sweep.cpp
  src/platform/fake/test_machine.cpp
)
list(APPEND DK_TEST_SOURCES
  src/platform/fake/catalog_invariants_test.cpp
)
