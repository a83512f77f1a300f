# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/core/cli/catalog_argument.cpp
  src/core/cli/catalog_reading.cpp
  src/core/cli/cli_args.cpp
  src/core/cli/cli_text.cpp
  src/core/cli/diskette_match.cpp
  src/core/cli/dos_pattern.cpp
  src/core/cli/dupes_command.cpp
  src/core/cli/entry_fields.cpp
  src/core/cli/entry_output.cpp
  src/core/cli/export_command.cpp
  src/core/cli/find_command.cpp
  src/core/cli/html_export.cpp
  src/core/cli/html_page_parts.cpp
  src/core/cli/image_reading.cpp
  src/core/cli/list_command.cpp
  src/core/cli/scan_command.cpp
  src/core/cli/scan_support.cpp
  src/core/cli/scan_update.cpp
  src/core/cli/subcommands.cpp
  src/core/cli/verify_command.cpp
)
list(APPEND DK_TEST_SOURCES
  src/core/cli/catalog_reading_test.cpp
  src/core/cli/cli_text_test.cpp
  src/core/cli/dos_pattern_test.cpp
  src/core/cli/dupes_command_test.cpp
  src/core/cli/entry_fields_test.cpp
  src/core/cli/export_command_test.cpp
  src/core/cli/find_command_test.cpp
  src/core/cli/html_export_test.cpp
  src/core/cli/list_command_test.cpp
  src/core/cli/scan_command_test.cpp
  src/core/cli/scan_archives_test.cpp
  src/core/cli/scan_update_test.cpp
  src/core/cli/subcommands_test.cpp
)
