#include "test_paths.h"

namespace dk {

std::string sourceDir() { return DK_SOURCE_DIR; }
std::string binaryDir() { return DK_BINARY_DIR; }

}  // namespace dk
