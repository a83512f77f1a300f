// prn2pdf [--width N] [--] PRINTER-FILE OUT.pdf: draws a file of printer bytes
// (such as LPT1.PRN; "-" for standard input) as the paper a dot-matrix
// printer would have printed. --width sets the device line width in
// characters (0, the default: none). Built twice: as prn2pdf for people, and
// as dirkeep-pdf, the helper the printer target pdf:OUT.pdf runs, so that the
// program itself loads no PDF library.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "dot_matrix_paper.h"
#include "pdf_paper.h"

int main(int argc, char** argv) {
  const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
  const std::string me = slash != nullptr ? slash + 1 : argc > 0 ? argv[0] : "prn2pdf";
  int width = 0;
  int arg = 1;
  if (arg + 1 < argc && std::string(argv[arg]) == "--width") {
    char* end = nullptr;
    const long w = std::strtol(argv[arg + 1], &end, 10);
    if (*argv[arg + 1] == '\0' || *end != '\0' || w < 0 || w > 1000) {
      std::fprintf(stderr, "%s: --width: not a number of characters: %s\n", me.c_str(), argv[arg + 1]);
      return 2;
    }
    width = static_cast<int>(w);
    arg += 2;
  }
  if (arg < argc && std::string(argv[arg]) == "--") ++arg;
  if (argc - arg != 2) {
    std::fprintf(stderr, "usage: %s [--width N] [--] PRINTER-FILE OUT.pdf\n", me.c_str());
    return 2;
  }
  std::stringstream bytes;
  if (std::string(argv[arg]) == "-") {
    bytes << std::cin.rdbuf();
  } else {
    std::ifstream in(argv[arg], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", me.c_str(), argv[arg]);
      return 1;
    }
    bytes << in.rdbuf();
  }
  std::string error;
  if (!dk::paper::writePdf(dk::paper::printOnPaper(bytes.str(), {width}), argv[arg + 1], error)) {
    std::fprintf(stderr, "%s: %s\n", me.c_str(), error.c_str());
    return 1;
  }
  return 0;
}
