# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/cli/catalog_argument.cpp
  src/cli/cli_args.cpp
  src/cli/cli_text.cpp
  src/cli/scan_command.cpp
  src/cli/subcommands.cpp
)
list(APPEND DK_TEST_SOURCES
  src/cli/scan_command_test.cpp
  src/cli/subcommands_test.cpp
)
