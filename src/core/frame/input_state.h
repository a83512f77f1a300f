#pragma once
// State of the read-directories command that lives for the whole run.
#include <string>

namespace dk {

struct InputState {
  std::string currentLabel;  // label of the diskette last catalogued, 11 chars; empty at start
  bool labelBypass = false;  // once set, stays set until the program ends
  std::string readDrive;     // "A" or "B": the drive the diskettes are read from; never the catalog drive
  int nextRecord = 0;        // record number at which the next entry record is written
};

}  // namespace dk
