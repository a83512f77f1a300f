#pragma once
// Where the source tree and the build tree of this build are, for tests and
// benchmarks that read the sample manifests or run the built tools. Kept out
// of every other file, so that the rest compiles the same in any checkout.
#include <string>

namespace dk {

std::string sourceDir();  // the top of the source tree
std::string binaryDir();  // the top of the build tree

}  // namespace dk
