#pragma once
// Small helpers the tests share: whole host files in and out, and the error a
// piece of the program raised for the common error handler.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "frame/control.h"

namespace dk {

// The bytes of a host file; "" when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes `bytes` as the whole host file, making its folder when there is none.
inline void spit(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The ProgramError `body` raised, or nothing when it returned without one.
inline std::optional<ProgramError> errorRaisedBy(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramError& e) {
    return e;
  }
  return std::nullopt;
}

inline void PrintTo(const ProgramError& e, std::ostream* os) {
  *os << "ERROR " << e.code << " AT LINE " << e.place;
  if (!e.cause.isOk()) *os << " (" << e.cause.toString() << ")";
}

}  // namespace dk
