# Sources of this folder, relative to the top of the tree.
list(APPEND DK_TERMINAL_SOURCES
  src/terminal/command_line.cpp
  src/terminal/curses_screen.cpp
  src/terminal/key_decoder.cpp
  src/terminal/printer.cpp
  src/terminal/process_policy.cpp
  src/terminal/terminal_keyboard.cpp
  src/terminal/terminal_platform.cpp
)
# The paper a printer stream lands on (pure), used by the printer and the PDF helper.
list(APPEND DK_PAPER_SOURCES
  src/terminal/dot_matrix_paper.cpp
)
# The PDF drawing (cairo): only the PDF helper programs link it, never the program.
list(APPEND DK_PDF_SOURCES
  src/terminal/pdf_paper.cpp
)
list(APPEND DK_TEST_SOURCES
  src/terminal/command_line_test.cpp
  src/terminal/curses_screen_test.cpp
  src/terminal/key_decoder_test.cpp
  src/terminal/printer_test.cpp
  src/terminal/dot_matrix_paper_test.cpp
  src/terminal/pdf_printer_test.cpp
  src/terminal/process_policy_test.cpp
  src/terminal/terminal_platform_test.cpp
)
# The tests of the terminal's threads and signals, built on their own too for
# the ThreadSanitizer stage (dirkeep_terminal_tests).
list(APPEND DK_THREAD_TEST_SOURCES
  src/terminal/key_decoder_test.cpp
  src/terminal/process_policy_test.cpp
  src/terminal/terminal_platform_test.cpp
)
