# Sources of this folder, relative to the top of the tree: everything only the
# tests, tools, benchmarks and fuzz targets link.
list(APPEND DK_TESTING_SOURCES
  src/testing/catalog_invariants.cpp
  src/testing/index_invariants.cpp
  src/testing/command_scenarios.cpp
  src/testing/fake_platform.cpp
  src/testing/cli_fault_sweep.cpp
  src/testing/crash_sweep.cpp
  src/testing/fault_sweep.cpp
  src/testing/faulty_host_files.cpp
  src/testing/durable_state.cpp
  src/testing/test_machine.cpp
  src/testing/test_paths.cpp
  src/testing/image_builder.cpp
  src/testing/manifest.cpp
  src/testing/image_disk_builder.cpp
  src/testing/teledisk_builder.cpp
  src/testing/archive_builder.cpp
)
list(APPEND DK_TEST_SOURCES
  src/testing/catalog_invariants_test.cpp
  src/testing/durable_state_test.cpp
  src/testing/crash_sweep_test.cpp
  src/testing/fake_platform_test.cpp
  src/testing/image_builder_test.cpp
  src/testing/manifest_test.cpp
)
