# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/cli/catalog_argument.cpp
  src/cli/catalog_reading.cpp
  src/cli/cli_args.cpp
  src/cli/cli_text.cpp
  src/cli/dos_pattern.cpp
  src/cli/dupes_command.cpp
  src/cli/entry_fields.cpp
  src/cli/entry_output.cpp
  src/cli/export_command.cpp
  src/cli/find_command.cpp
  src/cli/list_command.cpp
  src/cli/scan_command.cpp
  src/cli/subcommands.cpp
)
list(APPEND DK_TEST_SOURCES
  src/cli/dos_pattern_test.cpp
  src/cli/dupes_command_test.cpp
  src/cli/entry_fields_test.cpp
  src/cli/export_command_test.cpp
  src/cli/find_command_test.cpp
  src/cli/list_command_test.cpp
  src/cli/scan_command_test.cpp
  src/cli/subcommands_test.cpp
)
