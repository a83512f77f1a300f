# Sources of this folder, relative to the top of the tree.
list(APPEND DK_LIB_SOURCES
  src/text/text.cpp
)
