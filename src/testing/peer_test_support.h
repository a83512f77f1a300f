#pragma once
// What the peer tests share: a tool run that must succeed, the first word a
// tool prints (a digest, a count), and bytes that are not all alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "peer_tools.h"

namespace dk::fat {

// Runs `argv`; a failure of the test, with what the tool said, unless it exits 0.
inline void mustRun(const std::vector<std::string>& argv) {
  const ToolRun r = runTool(argv);
  ASSERT_EQ(r.exitCode, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << ": " << r.output;
}

// The first word `argv` prints ("da39a3ee..." of `sha1sum FILE`).
inline std::string firstWordOf(const std::vector<std::string>& argv) {
  const ToolRun r = runTool(argv);
  EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.output;
  std::istringstream in(r.output);
  std::string word;
  in >> word;
  return word;
}

// `size` bytes of a linear congruential sequence from `seed`: every seed its own contents.
inline std::vector<uint8_t> generatedBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t x = seed;
  for (uint8_t& b : out) {
    x = x * 1'103'515'245u + 12'345u;
    b = static_cast<uint8_t>(x >> 23);
  }
  return out;
}

}  // namespace dk::fat
