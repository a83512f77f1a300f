// prn2pdf [--width N] PRINTER-FILE OUT.pdf: draws a file of printer bytes
// (such as LPT1.PRN) as the paper a dot-matrix printer would have printed,
// exactly as the printer target pdf:OUT.pdf does. --width sets the device
// line width in characters (0, the default: none).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dot_matrix_paper.h"
#include "pdf_paper.h"

int main(int argc, char** argv) {
  int width = 0;
  int arg = 1;
  if (arg + 1 < argc && std::string(argv[arg]) == "--width") {
    char* end = nullptr;
    const long w = std::strtol(argv[arg + 1], &end, 10);
    if (*argv[arg + 1] == '\0' || *end != '\0' || w < 0 || w > 1000) {
      std::fprintf(stderr, "prn2pdf: --width: not a number of characters: %s\n", argv[arg + 1]);
      return 2;
    }
    width = static_cast<int>(w);
    arg += 2;
  }
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: prn2pdf [--width N] PRINTER-FILE OUT.pdf\n");
    return 2;
  }
  std::ifstream in(argv[arg], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "prn2pdf: cannot read %s\n", argv[arg]);
    return 1;
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string error;
  if (!dk::paper::writePdf(dk::paper::printOnPaper(bytes.str(), {width}), argv[arg + 1], error)) {
    std::fprintf(stderr, "prn2pdf: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
