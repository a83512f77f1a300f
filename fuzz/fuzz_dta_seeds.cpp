// fuzz_dta_seeds DIR: writes a few small .DTA files, each showing one thing
// the reader meets: two diskettes with CR LF line ends, CR alone, remarks and
// short lines, a name that comes back, a long line, Ctrl+Z, NUL bytes.
#include <fstream>
#include <string>

#include "dta_fixture.h"

using namespace dk;

static void save(const std::string& dir, const char* name, const std::string& bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::string command = dtaLine(
      {"COMMAND", "COM", "DISK01", "SHOP", "OS", "Command interpreter", "DOS", "01", "05", "85", "25307"});
  save(dir, "two-diskettes.dta",
       dtaFileOf(
           {command, dtaFile("WS", "COM", "DISK01", "20992"), dtaFile("GAME", "EXE", "DISK02", "362496")}));
  save(dir, "cr-only.dta", dtaFileOf({command, dtaFile("A", "TXT", "DISK01", "10")}, "\r"));
  save(dir, "remarks-and-short-lines.dta",
       dtaFileOf({"\\ my diskettes", command, "        .   blank name", "", "SHORT", "FILE     TXTD", "\\"}));
  save(dir, "name-comes-back.dta",
       dtaFileOf({dtaFile("A", "", "ONE", "1"), dtaFile("B", "", "TWO", "2"), dtaFile("C", "", "ONE", "3")}) +
           dtaFile("LAST", "", "ONE", "4"));
  save(dir, "long-line.dta", dtaFileOf({command + std::string(250, ','), command}));
  save(dir, "ctrl-z.dta", dtaFileOf({command}) + "\x1a" + dtaFileOf({command}));
  save(dir, "nul-bytes.dta", std::string(40, '\0') + "\r\n" + command.substr(0, 20) + std::string(60, '\0'));
  return 0;
}
