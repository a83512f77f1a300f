# Sources of this folder, relative to the top of the tree.
list(APPEND DK_TERMINAL_SOURCES
  src/platform/terminal/command_line.cpp
  src/platform/terminal/curses_screen.cpp
  src/platform/terminal/key_decoder.cpp
  src/platform/terminal/printer.cpp
  src/platform/terminal/dot_matrix_paper.cpp
  src/platform/terminal/pdf_paper.cpp
  src/platform/terminal/process_policy.cpp
  src/platform/terminal/terminal_platform.cpp
)
# The CP437 table is pure: the core's batch commands translate names with it too.
list(APPEND DK_LIB_SOURCES src/platform/terminal/cp437.cpp)
list(APPEND DK_TEST_SOURCES
  src/platform/terminal/command_line_test.cpp
  src/platform/terminal/cp437_test.cpp
  src/platform/terminal/curses_screen_test.cpp
  src/platform/terminal/key_decoder_test.cpp
  src/platform/terminal/printer_test.cpp
  src/platform/terminal/dot_matrix_paper_test.cpp
  src/platform/terminal/pdf_printer_test.cpp
  src/platform/terminal/terminal_platform_test.cpp
)
